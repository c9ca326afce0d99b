#pragma once

// Small COM helpers for the WebView2 engine: an owning reference to a COM object, and handler
// objects (the callbacks WebView2 takes) built from a function. MinGW has no WRL, and its
// __uuidof does not know the SDK's interfaces, so each handler is told its interface's IID.

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace launcher {

// Holds one reference to a COM object and releases it when it goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes a reference the caller already owns (a new handler, or an out parameter's result).
  static ComRef adopt(Interface* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own to an object lent by the caller.
  static ComRef share(Interface* object) {
    if (object != nullptr)
      object->AddRef();
    return adopt(object);
  }

  void reset() {
    if (object_ != nullptr)
      std::exchange(object_, nullptr)->Release();
  }
  // For an out parameter: releases what is held and gives the slot to fill.
  Interface** put() {
    reset();
    return &object_;
  }

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  Interface* object_ = nullptr;
};

// A WebView2 handler interface implemented by a function. Every such interface has a single
// method, Invoke, whose parameters the function takes.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComHandler;

template <typename Interface, typename Class, typename... Args>
class ComHandler<Interface, HRESULT (Class::*)(Args...)> final : public Interface {
 public:
  using Body = std::function<HRESULT(Args...)>;

  ComHandler(const IID& iid, Body body) : iid_(iid), body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr)
      return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  const IID& iid_;
  Body body_;
  std::atomic<ULONG> references_ = 1;
};

// A new handler for `Interface`, owned by the returned reference.
template <typename Interface>
ComRef<Interface> make_handler(const IID& iid, typename ComHandler<Interface>::Body body) {
  return ComRef<Interface>::adopt(new ComHandler<Interface>(iid, std::move(body)));
}

}  // namespace launcher
