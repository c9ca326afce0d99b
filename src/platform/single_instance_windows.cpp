/*
 * Uses the existence of a named mutex as the claim and a message-only window to receive requests.
 * claim_instance creates the mutex, then start runs a thread that makes the window and pumps its
 * messages, and procedure calls on_show_ there. ask_instance_to_show finds that window by its
 * class and sends kShowMessage with a time limit. Both sides get the same name from claim_name,
 * and the holder closes the mutex only after the window's thread has ended.
 */
#include "platform/single_instance.hpp"

#include <windows.h>

#include <sddl.h>

#include <future>
#include <thread>
#include <utility>

#include "core/try.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

namespace {

// The request a later start sends to the holder's window, and the holder's answer to it.
constexpr UINT kShowMessage = WM_APP + 1;
// Must not be 0: DefWindowProcW returns 0 for a message it does not know, and the asker's `answer`
// starts at 0.
constexpr LRESULT kTaken = 0x4F4B;
constexpr UINT kExchangeTimeoutMs = 5000;

std::string last_error(std::string_view what) {
  return std::string(what) + ": " + system_error_text(::GetLastError());
}

// The user's SID as text ("S-1-5-21-…"), so that two users of one session never share a claim.
[[nodiscard]] std::expected<std::wstring, std::string> user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return std::unexpected(last_error("cannot read the process's user"));
  // The first call has no buffer and only reports the size needed; its own result is ignored
  // because the second call reports any failure.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  const BOOL read = ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  if (!read)
    return std::unexpected(last_error("cannot read the process's user"));
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return std::unexpected(last_error("cannot read the user's SID"));
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// "<name>-<SID>": the mutex's name (after "Local\") and the receiving window's class and title.
[[nodiscard]] std::expected<std::wstring, std::string> claim_name(std::string_view name) {
  return wide_from_utf8(name) + L"-" + TRY(user_sid());
}

class WindowsInstanceClaim final : public InstanceClaim {
 public:
  WindowsInstanceClaim(HANDLE mutex, std::wstring name, ShowRequest on_show)
      : mutex_(mutex), name_(std::move(name)), on_show_(std::move(on_show)) {}

  // Makes the receiving window on a thread of its own; fails when it cannot be made.
  [[nodiscard]] std::expected<void, std::string> start() {
    std::promise<std::expected<void, std::string>> made;
    auto result = made.get_future();
    thread_ = std::thread([this, &made] { receive(made); });
    // Waits until receive has made the window or failed, so window_ is set before start returns
    // success. After a failure the thread is joined here, and the destructor then finds nothing to
    // stop.
    auto outcome = result.get();
    if (!outcome)
      thread_.join();
    return outcome;
  }

  // Only the thread that made a window can destroy it, so the request is posted: WM_CLOSE leads to
  // DestroyWindow, WM_DESTROY to PostQuitMessage, and GetMessageW then returns 0 and ends the
  // loop.
  ~WindowsInstanceClaim() override {
    if (thread_.joinable()) {
      ::PostMessageW(window_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    ::CloseHandle(mutex_);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE carries the `this` given to CreateWindowExW, which is stored with the window for
    // later messages. The message still goes on to DefWindowProcW, whose result lets the creation
    // continue.
    if (message == WM_NCCREATE) {
      auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self =
        reinterpret_cast<WindowsInstanceClaim*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case kShowMessage:
        self->on_show_();
        return kTaken;
      case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
      default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
  }

  void receive(std::promise<std::expected<void, std::string>>& made) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = name_.c_str();
    // The class is not unregistered with its window, so a second claim of the same name in this
    // process may find it already there, which is no error.
    if (!::RegisterClassW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      made.set_value(std::unexpected(last_error("cannot register the instance window's class")));
      return;
    }
    // Message-only: never shown, and found by a later start through FindWindowExW(HWND_MESSAGE).
    window_ = ::CreateWindowExW(0, name_.c_str(), name_.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, instance, this);
    if (window_ == nullptr) {
      made.set_value(std::unexpected(last_error("cannot make the instance window")));
      return;
    }
    made.set_value({});
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  HANDLE mutex_;
  std::wstring name_;
  ShowRequest on_show_;
  HWND window_ = nullptr;
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view name,
                                                                          ShowRequest on_show) {
  auto claim = TRY(claim_name(name));
  const std::wstring mutex_name = L"Local\\" + claim;
  // FALSE because ownership plays no part: the mutex exists while a handle to it is open, and
  // Windows closes a process's handles when it ends.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  if (mutex == nullptr)
    return std::unexpected(last_error("cannot make the mutex " + utf8_from_wide(mutex_name)));
  // CreateMutexW also succeeds for an existing name and tells so only through the last error,
  // which must be read before another call changes it.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return nullptr;
  }
  auto holder = std::make_unique<WindowsInstanceClaim>(mutex, std::move(claim), std::move(on_show));
  TRY(holder->start());
  return holder;
}

std::expected<void, std::string> ask_instance_to_show(std::string_view name) {
  const auto claim = TRY(claim_name(name));
  const HWND holder = ::FindWindowExW(HWND_MESSAGE, nullptr, claim.c_str(), nullptr);
  if (holder == nullptr)
    return std::unexpected(std::string("cannot reach the running launcher"));
  // The holder may bring its window to the front only if this start, which the user just made,
  // lets it.
  DWORD process = 0;
  ::GetWindowThreadProcessId(holder, &process);
  ::AllowSetForegroundWindow(process);
  DWORD_PTR answer = 0;
  // A result of 0 means failure or no reply within 5000 ms; `answer` is looked at only otherwise.
  if (!::SendMessageTimeoutW(holder, kShowMessage, 0, 0, SMTO_ABORTIFHUNG, kExchangeTimeoutMs,
                             &answer) ||
      answer != static_cast<DWORD_PTR>(kTaken)) {
    return std::unexpected(std::string("the running launcher did not take the request"));
  }
  return {};
}

}  // namespace launcher
