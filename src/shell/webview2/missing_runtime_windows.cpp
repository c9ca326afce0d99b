// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <WebView2.h>

#include "core/console.hpp"
#include "platform/wide_text.hpp"
#include "shell/missing_runtime.hpp"
#include "shell/open_in_browser.hpp"

namespace launcher {

// The runtime counts as present only when the loader reports a non-empty version; a failed call or
// a null text means missing.
std::expected<void, MissingRuntime> find_window_runtime() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  const bool found = SUCCEEDED(result) && version != nullptr && version[0] != L'\0';
  // The caller owns the string. It is freed after found has read it, and CoTaskMemFree accepts
  // null, so a failed call needs no branch.
  CoTaskMemFree(version);
  if (!found) {
    return std::unexpected(MissingRuntime{
        .name = "the Microsoft Edge WebView2 Runtime",
        .download_page = "https://developer.microsoft.com/microsoft-edge/webview2/"});
  }
  return {};
}

void show_missing_runtime_notice(const MissingRuntime& missing) {
  const RuntimeNotice notice = missing_runtime_notice(missing);
  const int answer =
      MessageBoxW(nullptr, wide_from_utf8(notice.text).c_str(),
                  wide_from_utf8(notice.title).c_str(), MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND);
  // MessageBoxW blocks until answered; No, or the 0 it returns when it cannot show the box, opens
  // nothing.
  if (answer != IDYES)
    return;
  if (auto opened = open_in_default_browser(missing.download_page); !opened)
    print_error_line(opened.error());
}

}  // namespace launcher
