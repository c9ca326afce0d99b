// The window shell on Windows: the launcher's window (WebView2PageWindow) on the WebView2 Runtime
// that WebView2Loader.dll (beside the executable) finds installed, and the thread's message loop
// until the window is closed.

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/try.hpp"
#include "platform/wide_text.hpp"
#include "shell/webview2/webview2_page_window.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

namespace {

constexpr std::string_view kRuntimeDownload =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string failure_text(std::string_view what, HRESULT result) {
  return std::string(what) + ": " + system_error_text(static_cast<unsigned long>(result));
}

// The version of the WebView2 Runtime the loader finds, or why there is none.
[[nodiscard]] std::expected<std::string, std::string> installed_runtime() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  std::string text;
  if (version != nullptr) {
    text = utf8_from_wide(version);
    CoTaskMemFree(version);
  }
  if (FAILED(result) || text.empty()) {
    return std::unexpected(
        "the Microsoft Edge WebView2 Runtime is not installed; install it from " +
        std::string(kRuntimeDownload));
  }
  return text;
}

// The installed runtime's environment, through the loader.
HRESULT installed_runtime_environment(
    const std::wstring& user_data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
  return CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data_folder.c_str(), nullptr,
                                                  created);
}

class WebView2WindowShell final : public WindowShell {
 public:
  [[nodiscard]] std::expected<void, std::string> run(const ShellContext& context,
                                                     const PageBridge& bridge) override;
  void evaluate(std::string script) override;
  void bring_to_front() override;

 private:
  WebView2PageWindow* window_ = nullptr;  // while run() runs
  // A second start asked for the window before it existed (the first was still starting).
  bool front_requested_ = false;
};

std::expected<void, std::string> WebView2WindowShell::run(const ShellContext& context,
                                                          const PageBridge& bridge) {
  // WebView2 calls back on the thread that created it, which must be a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com))
    return std::unexpected(failure_text("cannot start COM", com));
  struct ComScope {
    ~ComScope() { CoUninitialize(); }
  } com_scope;

  TRY(installed_runtime());

  WebView2PageWindow window(context, bridge, installed_runtime_environment);
  if (auto opened = window.open(); !opened)
    return opened;
  window_ = &window;
  if (front_requested_)
    window.bring_to_front();
  MSG message;
  while (window.is_open() && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  window_ = nullptr;
  if (!window.failure().empty())
    return std::unexpected(window.failure());
  return {};
}

void WebView2WindowShell::evaluate(std::string script) {
  if (window_ != nullptr)
    window_->evaluate(script);
}

// The start that asked has let this process take the foreground (AllowSetForegroundWindow). Asked
// before the window exists, the request is kept for it.
void WebView2WindowShell::bring_to_front() {
  if (window_ == nullptr) {
    front_requested_ = true;
    return;
  }
  window_->bring_to_front();
}

}  // namespace

std::unique_ptr<WindowShell> make_window_shell() {
  return std::make_unique<WebView2WindowShell>();
}

}  // namespace launcher
