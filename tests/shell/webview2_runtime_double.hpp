/*
 * Stands in for the WebView2 Runtime in tests of the window engine, recording what the engine does
 * and letting a test raise events at it. WebView2RuntimeDouble hands the engine a factory; the
 * factory makes an EnvironmentDouble, which makes ControllerDoubles, and each of those owns one
 * WebViewDouble. All of them share one RuntimeQueue, so completions and navigations run once the
 * test pumps the message loop, and the queue has to outlive them. The engine's calls leave their
 * traces in public fields. To raise an event, a test calls a method of the web view, which passes
 * an arguments object to the handlers; for most events the test then reads from that object, or
 * from the result, what the handlers decided.
 */
#pragma once

// A small in-process double of the WebView2 Runtime, as the window engine sees it through the
// SDK's interfaces (WebView2.h): an environment, its controller and web view, the web view's
// settings, and the arguments of the events the engine listens to. It keeps to the SDK's documented
// contracts where the engine relies on them:
// - completions (environment, controller, added script, script run) are invoked later, on the
//   calling thread's message loop, never inside the call that asked for them;
// - Navigate raises NavigationStarting and, unless it is cancelled, ContentLoading of the new
//   document, also from the message loop;
// - WebResourceRequested is raised only for addresses that match a filter added before;
// - after the controller's Close (also after the browser process has ended), the web view raises
//   nothing more, drops its handlers and refuses every call with ERROR_INVALID_STATE;
// - settings start as the runtime's defaults (every one on);
// - ContextMenuRequested hands the menu the runtime would show; what the handlers leave in it
//   shows, and nothing shows once one of them has set Handled.
// Everything else of those interfaces answers E_NOTIMPL. Events are raised by the test, on the
// window's thread, as the runtime raises them from that thread's message loop.

// <windows.h> first: WebView2.h builds on it.
#include <windows.h>

#include <WebView2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wide_text.hpp"
#include "shell/webview2/com_handler.hpp"
#include "shell/webview2/webview2_page_window.hpp"
#include "shell/webview2/win32_main_loop.hpp"

namespace launcher::testing {

// Reference counting, and QueryInterface for the IIDs of `Interface` and those it derives from.
template <typename Interface>
class ComDouble : public Interface {
 public:
  // Keeps pointers, not copies, so the IIDs passed in must outlive the object. The doubles here
  // pass the SDK's global IID constants, which do.
  explicit ComDouble(std::initializer_list<const IID*> iids) : iids_(iids) {}
  ComDouble(const ComDouble&) = delete;
  ComDouble& operator=(const ComDouble&) = delete;
  // Release deletes through this class, and the SDK interfaces declare no virtual destructor of
  // their own. Without `virtual` here the members of the derived double, such as a response's
  // body, would not be destroyed.
  virtual ~ComDouble() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // COM wants the out pointer to be null after a refusal, so it is cleared before the IID is
    // looked at. A null `object` is turned away first because there is nowhere to write.
    if (object == nullptr)
      return E_POINTER;
    *object = nullptr;
    // IUnknown is accepted without being listed, so the derived doubles name just their own
    // interface chain.
    bool known = IsEqualIID(riid, IID_IUnknown);
    // The match is by exact IID and knows nothing of inheritance, so a double has to list the base
    // versions too: SettingsDouble names Settings, Settings2 and Settings3. One pointer can serve
    // them all because the interfaces derive singly from each other, so each base's methods come
    // first in the same table.
    for (const IID* iid : iids_)
      known = known || IsEqualIID(riid, *iid);
    if (!known)
      return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    // The caller gets a reference of its own and has to Release it.
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local because `references_` is gone once `delete this` has run,
    // yet the count is still to be returned.
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }

 private:
  std::vector<const IID*> iids_;
  // Counting starts at 1, which is the creator's own reference. That is why the results of `new`
  // go to ComRef's adopt, or straight out to the caller, with no AddRef in between; one more would
  // leave the count above zero for good.
  std::atomic<ULONG> references_ = 1;
};

// A COM reference that can be copied into posted work.
template <typename Interface>
std::shared_ptr<Interface> shared_com(Interface* object) {
  // Takes one COM reference, and the deleter gives it back when the last copy of the shared_ptr
  // goes. Copies of a posted std::function therefore cost no further AddRef: three copies still
  // hold one reference. `object` must not be null, since it is used at once.
  object->AddRef();
  return std::shared_ptr<Interface>(object, [](Interface* held) { held->Release(); });
}

// A text handed out as WebView2 hands texts out: allocated with CoTaskMemAlloc, the caller frees.
inline LPWSTR co_text(const std::wstring& text) {
  // The extra element is for the terminating zero. L"null" has 4 characters, so 5 are allocated,
  // 10 bytes with the 2-byte wchar_t of Windows.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  // The end of the range lies one past the terminator, so the copy is closed by the string's own
  // zero and needs no separate write.
  std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// The handlers added for one event, in order, each under its token.
template <typename Handler>
class HandlerList {
 public:
  // Tokens count up from 1 and are not used twice within a list, so a token left at zero matches
  // no handler. Adding the same handler twice gives two entries with two tokens, and it is then
  // invoked twice for each event.
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr)
      return E_POINTER;
    token->value = ++last_token_;
    handlers_.emplace_back(token->value, shared_com(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    // An unknown token erases nothing and still counts as success. The engine can therefore remove
    // its handlers after close() has already cleared the list.
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // `last_token_` keeps its value here, so a token from before the clearing cannot match a handler
  // added afterwards.
  void clear() { handlers_.clear(); }
  template <typename... Args>
  void invoke(Args... args) {
    // The copy holds a reference to each handler as well as keeping the loop's iterators valid, so
    // a handler that removes itself stays alive until its Invoke returns. Additions and removals
    // made during the round take effect from the next event.
    const auto handlers = handlers_;  // a handler may remove itself
    for (const auto& [token, handler] : handlers)
      handler->Invoke(args...);
  }

 private:
  std::vector<std::pair<std::int64_t, std::shared_ptr<Handler>>> handlers_;
  std::int64_t last_token_ = 0;
};

// Whether `uri` matches a WebResourceRequested filter, where "*" stands for any text.
inline bool matches_filter(std::wstring_view filter, std::wstring_view uri) {
  // End of the recursion: with the filter used up, it is a match only if the address is used up
  // too. An empty filter thus matches just an empty address.
  if (filter.empty())
    return uri.empty();
  // The star tries every remaining suffix of the address until the rest of the filter fits one.
  // For L"a*c" and L"abc", the `a` is consumed, then L"*c" meets L"bc": with skip 0, L"c" fails
  // against L"bc"; with skip 1, L"c" fits L"c", and the answer is true.
  if (filter.front() == L'*') {
    // `<=` includes the empty suffix at the end, which lets a trailing star stand for no text at
    // all: L"ab*" matches L"ab".
    for (std::size_t skip = 0; skip <= uri.size(); ++skip) {
      if (matches_filter(filter.substr(1), uri.substr(skip)))
        return true;
    }
    return false;
  }
  // Any character other than the star has to be equal, case included. The check for an empty
  // address comes first because front() must not be called on an empty view.
  return !uri.empty() && filter.front() == uri.front() &&
         matches_filter(filter.substr(1), uri.substr(1));
}

// Where the double's completions and navigations wait: the thread's message loop; and what the
// runtime's version offers, which every object it makes shares.
class RuntimeQueue {
 public:
  // The one way into the message loop for environment, controller and script completions and for
  // navigations. A test has to let the loop run before it can expect their effects.
  void post(std::function<void()> work) { loop_.post(std::move(work)); }

  // Whether web views have ICoreWebView2_11 (ContextMenuRequested): runtimes before 1.0.1185 do
  // not.
  bool context_menu_event = true;

 private:
  Win32MainLoop loop_;
};

// Holds the switches in a map keyed by setting name, so a test can compare the whole set at once.
// The COM getters and setters work on that same map.
class SettingsDouble final : public ComDouble<ICoreWebView2Settings3> {
 public:
  SettingsDouble()
      : ComDouble({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                   &IID_ICoreWebView2Settings3}) {}

  // Each setting by its name, as it stands.
  const std::map<std::string, BOOL>& values() const { return values_; }

// Builds the getter and setter of one setting, both using the stringified name as the map key: for
// IsZoomControlEnabled, put_IsZoomControlEnabled writes values_["IsZoomControlEnabled"].
// operator[] would quietly insert FALSE for an absent key, so a setting added to the list below
// also needs its entry in `values_`.
#define LAUNCHER_DOUBLE_SETTING(Name)                          \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { \
    *value = values_[#Name];                                   \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {  \
    values_[#Name] = value;                                    \
    return S_OK;                                               \
  }
  LAUNCHER_DOUBLE_SETTING(IsScriptEnabled)
  LAUNCHER_DOUBLE_SETTING(IsWebMessageEnabled)
  LAUNCHER_DOUBLE_SETTING(AreDefaultScriptDialogsEnabled)
  LAUNCHER_DOUBLE_SETTING(IsStatusBarEnabled)
  LAUNCHER_DOUBLE_SETTING(AreDevToolsEnabled)
  LAUNCHER_DOUBLE_SETTING(AreDefaultContextMenusEnabled)
  LAUNCHER_DOUBLE_SETTING(AreHostObjectsAllowed)
  LAUNCHER_DOUBLE_SETTING(IsZoomControlEnabled)
  LAUNCHER_DOUBLE_SETTING(IsBuiltInErrorPageEnabled)
  LAUNCHER_DOUBLE_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef LAUNCHER_DOUBLE_SETTING
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }

 private:
  // Since every entry starts as TRUE, a FALSE found by a test was put there by a call of the
  // engine. The keys must be spelled exactly like the names given to the macro.
  std::map<std::string, BOOL> values_ = {
      {"IsScriptEnabled", TRUE},
      {"IsWebMessageEnabled", TRUE},
      {"AreDefaultScriptDialogsEnabled", TRUE},
      {"IsStatusBarEnabled", TRUE},
      {"AreDevToolsEnabled", TRUE},
      {"AreDefaultContextMenusEnabled", TRUE},
      {"AreHostObjectsAllowed", TRUE},
      {"IsZoomControlEnabled", TRUE},
      {"IsBuiltInErrorPageEnabled", TRUE},
      {"AreBrowserAcceleratorKeysEnabled", TRUE},
  };
};

// A snapshot of an answer made by the engine. Status, reason, headers and body are taken in the
// constructor, so a test can read them after the engine has let go of its stream.
class ResponseDouble final : public ComDouble<ICoreWebView2WebResourceResponse> {
 public:
  ResponseDouble(IStream* content, int status, std::wstring reason, std::wstring headers)
      : ComDouble({&IID_ICoreWebView2WebResourceResponse}),
        status(status),
        reason(std::move(reason)),
        headers(std::move(headers)) {
    // A null stream is allowed and leaves the body empty, as for an answer with a status alone.
    if (content != nullptr) {
      // The runtime reads the stream from where it stands.
      char buffer[4096];
      ULONG got = 0;
      // Read may deliver less than was asked for, so the loop goes by the number of bytes it got
      // and stops at zero or at a failure. 10000 bytes arrive as 4096, 4096 and 1808, and a fourth
      // Read gives 0. S_FALSE also passes SUCCEEDED, so a short last block is still appended. The
      // stream is left at its end.
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0)
        body.append(buffer, got);
    }
  }

  const int status;
  const std::wstring reason;
  const std::wstring headers;
  // Raw bytes, appended by length, so zeros inside binary content are kept.
  std::string body;

  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* value) override {
    *value = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* value) override {
    *value = co_text(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// The request part of a WebResourceRequested event. Only its address varies from test to test.
class RequestDouble final : public ComDouble<ICoreWebView2WebResourceRequest> {
 public:
  explicit RequestDouble(std::wstring uri)
      : ComDouble({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  // Fixed, so engine code that depends on the method sees each request of the double as a GET.
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override {
    *value = co_text(L"GET");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }

 private:
  std::wstring uri_;
};

// Joins a request with the answer the engine gives to it. WebViewDouble::request returns these
// arguments to the test after the handlers have run, and a null response() then means that none of
// them answered.
class ResourceRequestedArgs final : public ComDouble<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceRequestedArgs(std::wstring uri)
      : ComDouble({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
        request_(ComRef<RequestDouble>::adopt(new RequestDouble(std::move(uri)))) {}

  // The response the handler gave, if any.
  ResponseDouble* response() const { return response_.get(); }

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override {
    // The pointer handed out carries its own reference, which the handler releases; the arguments
    // keep theirs in `request_`.
    request_->AddRef();
    *value = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  // Only responses made by the environment (CreateWebResourceResponse) are taken.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // The downcast is unchecked and rests on the rule above; keeping the concrete type is what
    // gives the test the status and body. The arguments hold on to the response, so it outlives
    // the handler's own reference. A later call replaces the earlier response.
    response_ = ComRef<ResponseDouble>::share(static_cast<ResponseDouble*>(value));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  // The context is the same for every request, and WebViewDouble::request does not compare it with
  // the context a filter was added for.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) override {
    *value = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
  }

 private:
  ComRef<RequestDouble> request_;
  ComRef<ResponseDouble> response_;
};

// Both texts come from the test. The source is not derived from the document shown, so a test can
// post a message in the name of another page and see how the engine treats it.
class WebMessageArgs final : public ComDouble<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::wstring source, std::wstring text)
      : ComDouble({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = co_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
  // The double carries text messages only, so asking for the string succeeds here; the JSON form
  // is not offered.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    *value = co_text(text_);
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring text_;
};

class NavigationStartingArgs final : public ComDouble<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingArgs(std::wstring uri)
      : ComDouble({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}

  // Written by the handlers through put_Cancel and read by navigation_starting after the last of
  // them has returned. With several handlers the last value written counts.
  BOOL cancel = FALSE;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

 private:
  std::wstring uri_;
};

// Lets a test see how the engine answered a page that asked for a window: whether it marked the
// request as handled and whether it supplied a web view.
class NewWindowArgs final : public ComDouble<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri)
      : ComDouble({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}

  BOOL handled = FALSE;
  bool new_window_given = false;

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override {
    // Only the fact is kept, not the pointer, so no reference is taken. A later call with null
    // sets it back to false.
    new_window_given = value != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }

 private:
  std::wstring uri_;
};

// Describes a document that loads normally: it is reported as no error page whatever the address
// was.
class ContentLoadingArgs final : public ComDouble<ICoreWebView2ContentLoadingEventArgs> {
 public:
  ContentLoadingArgs() : ComDouble({&IID_ICoreWebView2ContentLoadingEventArgs}) {}

  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
};

// Implements the second version of the interface. The event passes the first version, and a
// handler reaches get_Reason by QueryInterface, which is why both IIDs are listed.
class ProcessFailedArgs final : public ComDouble<ICoreWebView2ProcessFailedEventArgs2> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason)
      : ComDouble(
            {&IID_ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs2}),
        kind_(kind),
        reason_(reason) {}

  HRESULT STDMETHODCALLTYPE
  get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* value) override {
    *value = reason_;
    return S_OK;
  }
  // The exit code is the same for every kind and reason, so a test cannot tell failures apart by
  // it.
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* value) override {
    *value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  get_FrameInfosForFailedProcess(ICoreWebView2FrameInfoCollection**) override {
    return E_NOTIMPL;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
};

// One entry of the menu, reduced to its name and its kind, the two properties it answers for.
class MenuItemDouble final : public ComDouble<ICoreWebView2ContextMenuItem> {
 public:
  MenuItemDouble(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind)
      : ComDouble({&IID_ICoreWebView2ContextMenuItem}), name_(std::move(name)), kind_(kind) {}

  // For the test side: it gives the text without the allocation that get_Name leaves to its caller
  // to free.
  const std::wstring& name() const { return name_; }

  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
    *value = co_text(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
    *value = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Icon(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  std::wstring name_;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
};

// The live list behind a context menu. The engine edits it through the COM methods while
// ContextMenuArgs fills and reads `items` directly, so both sides see the same entries.
class MenuItemsDouble final : public ComDouble<ICoreWebView2ContextMenuItemCollection> {
 public:
  MenuItemsDouble() : ComDouble({&IID_ICoreWebView2ContextMenuItemCollection}) {}

  std::vector<ComRef<MenuItemDouble>> items;

  HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
    *value = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index,
                                            ICoreWebView2ContextMenuItem** value) override {
    // Covers the empty list as well, where even index 0 is refused.
    if (index >= items.size())
      return E_INVALIDARG;
    items[index]->AddRef();
    *value = items[index].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size())
      return E_INVALIDARG;
    // Later items move down by one: after removing index 1 of three, the former index 2 is index
    // 1. A loop that removes must therefore go backwards or stay at the same index. Only the
    // list's reference is dropped, so an item fetched earlier stays usable while its holder keeps
    // it.
    items.erase(items.begin() + index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32, ICoreWebView2ContextMenuItem*) override {
    return E_NOTIMPL;
  }
};

// Carries the menu through the handlers and back to the test, which calls shown() on the returned
// object to see what is left.
class ContextMenuArgs final : public ComDouble<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  // Items by their names; "-" stands for a separator.
  explicit ContextMenuArgs(const std::vector<std::wstring>& names)
      : ComDouble({&IID_ICoreWebView2ContextMenuRequestedEventArgs}),
        items_(ComRef<MenuItemsDouble>::adopt(new MenuItemsDouble)) {
    for (const auto& name : names) {
      // A separator is stored under the name L"separator", so shown() gives that and not the dash.
      // {L"back", L"-", L"copy"} becomes L"back", L"separator", L"copy", with the middle one of
      // the separator kind.
      const bool separator = name == L"-";
      items_->items.push_back(ComRef<MenuItemDouble>::adopt(new MenuItemDouble(
          separator ? L"separator" : name, separator
                                               ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR
                                               : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND)));
    }
  }

  BOOL handled = FALSE;
  // The names of the items that show: none once the menu was handled.
  std::vector<std::wstring> shown() const {
    std::vector<std::wstring> names;
    // Reads the list as it stands now, so it has to be called after the event was raised. Once
    // `handled` is set the items are still in the list, but the result is empty.
    if (!handled) {
      for (const auto& item : items_->items)
        names.push_back(item->name());
    }
    return names;
  }

  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
    // The collection itself is handed out, not a copy. That is how a RemoveValueAtIndex by a
    // handler becomes visible in shown().
    items_->AddRef();
    *value = items_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Location(POINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }

 private:
  ComRef<MenuItemsDouble> items_;
};

// The web view refers to its controller and the controller creates its web view, so one of them
// has to be declared ahead. The two web view methods that use the controller are defined after its
// class for the same reason.
class ControllerDouble;

// Both the target of the engine's calls and the source of its events. Calls are written into the
// public vectors at once, and their completions are posted. The event methods below run the
// handlers directly, before they return to the test.
class WebViewDouble final : public ComDouble<ICoreWebView2_11> {
 public:
  // Refuses ICoreWebView2_11 on a runtime without it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // Only the request for version 11 is refused; the earlier versions still get the same object.
    // The flag is read at each query, so a test has to set it before the engine asks, and a
    // pointer already handed out stays usable.
    if (!queue_.context_menu_event && IsEqualIID(riid, IID_ICoreWebView2_11)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return ComDouble::QueryInterface(riid, object);
  }

  WebViewDouble(RuntimeQueue& queue, ControllerDouble& controller)
      : ComDouble({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                   &IID_ICoreWebView2_4, &IID_ICoreWebView2_5, &IID_ICoreWebView2_6,
                   &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9,
                   &IID_ICoreWebView2_10, &IID_ICoreWebView2_11}),
        queue_(queue),
        controller_(controller),
        settings_(ComRef<SettingsDouble>::adopt(new SettingsDouble)) {}

  // What the engine did.
  struct Navigation {
    std::wstring uri;
    // Empty if the engine had set no colour by then. A test can use it to check that the
    // background was chosen before the navigation and not after it.
    std::optional<COREWEBVIEW2_COLOR> background;  // the web view's background at that moment
  };
  // Filled by Navigate at the moment of the call, so navigations that are cancelled later are
  // listed too. A navigation_starting called by the test itself adds nothing here.
  std::vector<Navigation> navigations;
  std::vector<std::wstring> scripts_added;
  std::vector<std::string> scripts_run;  // as UTF-8
  // In the order added, duplicates included. request() stops at the first one that matches.
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  bool closed = false;
  SettingsDouble& settings() { return *settings_.get(); }
  // Whether an event handler of this web view is running now.
  bool raising() const { return raising_ > 0; }
  // The document shown, the source of its messages.
  const std::wstring& document() const { return document_; }

  // Events, as the runtime raises them.
  ComRef<ResourceRequestedArgs> request(const std::wstring& uri) {
    // The arguments come back even if no filter matches. No handler is run then, and response() is
    // null, just as when the handlers gave no answer.
    auto args = ComRef<ResourceRequestedArgs>::adopt(new ResourceRequestedArgs(uri));
    for (const auto& [filter, context] : filters) {
      if (matches_filter(filter, uri)) {
        raise(resource_requested_, args.get());
        // One request raises the event once, however many filters fit it. With L"*" and L"app*"
        // both added, L"app1" reaches the handlers a single time.
        break;
      }
    }
    return args;
  }
  void post_message(const std::wstring& source, const std::wstring& text) {
    auto args = ComRef<WebMessageArgs>::adopt(new WebMessageArgs(source, text));
    raise(message_received_, args.get());
  }
  // Whether the navigation went ahead.
  bool navigation_starting(const std::wstring& uri) {
    // The handlers decide first, and only then does the document change. A cancelled navigation
    // keeps the old document and raises no ContentLoading.
    auto args = ComRef<NavigationStartingArgs>::adopt(new NavigationStartingArgs(uri));
    raise(navigation_starting_, args.get());
    if (args->cancel)
      return false;
    // Set before ContentLoading is raised, so a handler of that event already finds the new
    // document as the current one.
    document_ = uri;
    auto loading = ComRef<ContentLoadingArgs>::adopt(new ContentLoadingArgs);
    raise(content_loading_, loading.get());
    return true;
  }
  ComRef<NewWindowArgs> new_window(const std::wstring& uri) {
    auto args = ComRef<NewWindowArgs>::adopt(new NewWindowArgs(uri));
    raise(new_window_requested_, args.get());
    return args;
  }
  // A right-click: the menu the runtime would show, by its items' names ("-" a separator), as
  // the handlers leave it.
  ComRef<ContextMenuArgs> context_menu(const std::vector<std::wstring>& names) {
    // With no handler added, for instance when the runtime does not offer the event, the returned
    // menu still shows everything it was built from.
    auto args = ComRef<ContextMenuArgs>::adopt(new ContextMenuArgs(names));
    raise(context_menu_requested_, args.get());
    return args;
  }
  // A process of the web view has ended; with the browser process the web view closes too.
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                      COREWEBVIEW2_PROCESS_FAILED_REASON reason);

  // The controller has closed: nothing more is raised or done.
  void close() {
    // From here on raise() and the guarded calls refuse. Clearing the lists also releases the
    // references add() took on the engine's handlers. A new event list has to be added here, or
    // its handlers stay held after closing. Calling it twice changes nothing further.
    closed = true;
    resource_requested_.clear();
    message_received_.clear();
    navigation_starting_.clear();
    new_window_requested_.clear();
    content_loading_.clear();
    process_failed_.clear();
    context_menu_requested_.clear();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    settings_->AddRef();
    *value = settings_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    scripts_added.emplace_back(script);
    // Each script gets the same identifier, so the engine cannot tell its scripts apart by the
    // value it is given here.
    complete(handler, L"script-1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Recorded during the call and converted at once, so a test can compare it with narrow
    // literals without running the loop first.
    scripts_run.push_back(utf8_from_wide(script));
    // WebView2 reports a script's result as JSON, and `null` is what a script without a value
    // gives.
    complete(handler, L"null");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    filters.emplace_back(uri, context);
    return S_OK;
  }

  // Handler is a type name, which cannot be put in parentheses.
  // NOLINTBEGIN(bugprone-macro-parentheses)
#define LAUNCHER_DOUBLE_EVENT(Name, Handler, list)                                                 \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : (list).add(handler, token);          \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return (list).remove(token);                                                                   \
  }
  // NOLINTEND(bugprone-macro-parentheses)
  LAUNCHER_DOUBLE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                        resource_requested_)
  LAUNCHER_DOUBLE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                        message_received_)
  LAUNCHER_DOUBLE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                        navigation_starting_)
  LAUNCHER_DOUBLE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                        new_window_requested_)
  LAUNCHER_DOUBLE_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
  LAUNCHER_DOUBLE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
  LAUNCHER_DOUBLE_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler,
                        context_menu_requested_)
#undef LAUNCHER_DOUBLE_EVENT

  // Not used by the engine.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  // The overrides of this part have to exist because the interface is abstract. They leave their
  // out parameters as they were, so an engine path that starts to use one gets a failure and no
  // value to read.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                       EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  // The later versions of the interface, up to ICoreWebView2_11 (its context menu).
  HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
      ICoreWebView2WebResourceResponseReceivedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                 EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler*,
                                             EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                 EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(
      ICoreWebView2ClientCertificateRequestedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                       ICoreWebView2PrintToPdfCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(
      ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
      ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogCornerAlignment(
      COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(
      ICoreWebView2BasicAuthenticationRequestedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
      LPCWSTR, LPCWSTR, LPCWSTR,
      ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }

 private:
  template <typename Handler, typename Args>
  void raise(HandlerList<Handler>& handlers, Args* args) {
    // This single check silences every event after closing, since all the event methods go through
    // here.
    if (closed)
      return;
    // A counter and not a flag, because a handler can cause another event to be raised inside its
    // own. The count then goes 1, 2, 1, 0, and raising() stays true until the outermost handlers
    // have returned.
    ++raising_;
    // The cast fixes the sender's type before the template deduces it, so each handler gets the
    // base interface its Invoke declares.
    handlers.invoke(static_cast<ICoreWebView2*>(this), args);
    --raising_;
  }
  template <typename Handler>
  void complete(Handler* handler, std::wstring result) {
    // A caller with no interest in the outcome may pass null; nothing is posted then.
    if (handler == nullptr)
      return;
    // The handler's reference and the text both travel in the posted work, because the caller may
    // have released or freed its own by then. The text pointer is valid only during Invoke.
    // Closing the web view does not take back work already posted.
    queue_.post([handler = shared_com(handler), result = std::move(result)] {
      handler->Invoke(S_OK, result.c_str());
    });
  }

  RuntimeQueue& queue_;
  // A plain reference on purpose: the controller holds a counted reference to this web view, and a
  // counted one back would keep both alive for ever.
  ControllerDouble& controller_;
  ComRef<SettingsDouble> settings_;
  // Empty until the first navigation that goes ahead.
  std::wstring document_;
  int raising_ = 0;
  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> message_received_;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
  HandlerList<ICoreWebView2ContentLoadingEventHandler> content_loading_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  HandlerList<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_requested_;
};

// Keeps the last value the engine set for each property in public fields. After Close the setters
// refuse, so those fields stay as they were at closing, while their getters still answer.
class ControllerDouble final : public ComDouble<ICoreWebView2Controller4> {
 public:
  // The web view is given `*this` while the controller is still being built. That works because
  // its constructor just stores the reference and calls nothing on it.
  ControllerDouble(RuntimeQueue& queue, HWND parent)
      : ComDouble({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                   &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4}),
        parent(parent),
        web_view_(ComRef<WebViewDouble>::adopt(new WebViewDouble(queue, *this))) {}

  WebViewDouble& web_view() { return *web_view_.get(); }

  // What the engine did.
  const HWND parent;
  // Starts hidden, so TRUE shows that the engine asked for it to be visible.
  BOOL visible = FALSE;
  RECT bounds{};
  // Empty means that no colour was set, which a test can tell from white set explicitly. Navigate
  // copies this value into its record.
  std::optional<COREWEBVIEW2_COLOR> background;
  BOOL external_drop = TRUE;
  int position_notices = 0;
  bool closed = false;

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    *value = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
    *value = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    // Success is all it reports: no focus is moved and the call is not recorded.
    return closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
    *value = parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Counted rather than flagged, so a test can check that one move of the window led to one
    // notice.
    ++position_notices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // The web view is closed but not released, so a test can still read what it recorded. A
    // repeated Close gives S_OK again and finds the lists already empty.
    closed = true;
    web_view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override {
    // The web view object still exists at this point, but a closed controller gives it out no
    // more, and the out pointer is null for callers that look at it despite the failure.
    if (closed) {
      *value = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    web_view_->AddRef();
    *value = web_view_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
    *value = background.value_or(COREWEBVIEW2_COLOR{.A = 0xFF, .R = 0xFF, .G = 0xFF, .B = 0xFF});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    background = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override {
    *value = external_drop;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
    if (closed)
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    external_drop = value;
    return S_OK;
  }

  // Not used by the engine.
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(
      ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE) override { return E_NOTIMPL; }

 private:
  ComRef<WebViewDouble> web_view_;
};

inline void WebViewDouble::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                          COREWEBVIEW2_PROCESS_FAILED_REASON reason) {
  auto args = ComRef<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind, reason));
  // The handlers have to run before the controller closes: closing clears `process_failed_`, and
  // the engine would not hear of the failure.
  raise(process_failed_, args.get());
  // Only the end of the browser process closes the web view. After any other kind it stays open
  // and the engine can go on using it. If a handler has already closed the controller, the second
  // Close does no harm.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED)
    controller_.Close();
}

// Navigate starts the navigation later, from the message loop, as the runtime does.
inline HRESULT STDMETHODCALLTYPE WebViewDouble::Navigate(LPCWSTR uri) {
  if (closed)
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  // The background is read now and not when the posted work runs, so a colour set after Navigate
  // does not appear in this entry.
  navigations.push_back({uri, controller_.background});
  // The address is copied because the caller's pointer need not outlive the call, and `self` keeps
  // the web view alive until the work has run. If the web view closes in between, raise() keeps
  // the handlers from being called.
  queue_.post(
      [self = shared_com(this), uri = std::wstring(uri)] { self->navigation_starting(uri); });
  return S_OK;
}

// Makes controllers and responses for the engine. It holds on to each controller it makes, so a
// test can inspect one after the engine has released it.
class EnvironmentDouble final : public ComDouble<ICoreWebView2Environment> {
 public:
  explicit EnvironmentDouble(RuntimeQueue& queue)
      : ComDouble({&IID_ICoreWebView2Environment}), queue_(queue) {}

  // The controllers made, the last one the current.
  std::vector<ComRef<ControllerDouble>> controllers;

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    // Without a handler there would be no way to deliver the controller, so none is made.
    if (handler == nullptr)
      return E_POINTER;
    // The controller exists as soon as it is asked for; only its delivery waits for the loop. A
    // test can reach the web view before the engine's handler has received it.
    auto controller = ComRef<ControllerDouble>::adopt(new ControllerDouble(queue_, parent));
    queue_.post([handler = shared_com(handler), controller = shared_com(controller.get())] {
      handler->Invoke(S_OK, controller.get());
    });
    // Moved only after the posted work has taken its own reference, because the local is no longer
    // to be used after the move.
    controllers.push_back(std::move(controller));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = new ResponseDouble(content, status, reason, headers);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override {
    *value = co_text(L"double");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  // Passed on to each controller and its web view, so none of them may be used after the runtime
  // double is gone.
  RuntimeQueue& queue_;
};

// The runtime: makes environments for the engine (environment_factory()) and keeps what it made.
class WebView2RuntimeDouble {
 public:
  // Whether its web views have the context menu event (ICoreWebView2_11).
  void set_context_menu_event(bool offered) { queue_.context_menu_event = offered; }

  // What CreateCoreWebView2EnvironmentWithOptions answers; a failure is returned at once.
  HRESULT creation_result = S_OK;
  // What the environment's completion gives; a failure comes without an environment.
  HRESULT completion_result = S_OK;

  // Shares its index with `environments`: both grow by one in the same call, so entry 0 is the
  // folder of the first environment.
  std::vector<std::wstring> user_data_folders;  // one per environment asked for
  std::vector<ComRef<EnvironmentDouble>> environments;

  CreateWebViewEnvironment environment_factory() {
    // The function keeps a pointer to this double, which must outlive it. The two results are read
    // at each call, so a test can make the first attempt fail and the next one succeed.
    return [this](const std::wstring& user_data_folder,
                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
      // Nothing is recorded or posted in this case, so both vectors stay as they were and the
      // completion handler is not called.
      if (FAILED(creation_result))
        return creation_result;
      user_data_folders.push_back(user_data_folder);
      auto environment = ComRef<EnvironmentDouble>::adopt(new EnvironmentDouble(queue_));
      // The result is copied now, so changing `completion_result` later affects only environments
      // asked for afterwards.
      queue_.post([created = shared_com(created), environment = shared_com(environment.get()),
                   result = completion_result] {
        // When the result is a failure the engine gets null, though the environment made for it
        // still stands in `environments`.
        created->Invoke(result, SUCCEEDED(result) ? environment.get() : nullptr);
      });
      environments.push_back(std::move(environment));
      return S_OK;
    };
  }

  // The newest controller and web view (there must be one).
  ControllerDouble& controller() { return *environments.back()->controllers.back().get(); }
  // Refers to the newest environment, so after the engine has recreated its web view this gives
  // the new one. Ask has_web_view() first if there may be none, since back() needs a vector that
  // is not empty.
  WebViewDouble& web_view() { return controller().web_view(); }
  bool has_web_view() const {
    // Looks at the newest environment only: with a second environment that has no controller yet,
    // the answer is false even if the first one had a web view. The order of the two checks keeps
    // back() off an empty vector.
    return !environments.empty() && !environments.back()->controllers.empty();
  }

 private:
  // Every object made refers to this queue, so the engine has to let go of them before the double
  // is destroyed.
  RuntimeQueue queue_;
};

}  // namespace launcher::testing
