// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include "platform/wide_text.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/url_allow_list.hpp"
#include "shell/webview2/launcher_window.hpp"

namespace launcher {

// Runs on the window's thread, outside the web view's event handlers (the engine posts page
// messages out of them), as the shell may run a message loop of its own while it starts the
// browser.
std::expected<void, std::string> open_in_default_browser(const std::string& address) {
  // The shell would also start a program or open a file for an address of another kind.
  if (!may_open_in_browser(address))
    return std::unexpected("cannot open " + address + ": not an http or https address");
  const std::wstring target = wide_from_utf8(address);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // No dialog of the shell's own on failure: the page is told why instead.
  execute.fMask = SEE_MASK_FLAG_NO_UI;
  // Whatever the shell shows (a program to choose, for one) belongs to the launcher's window.
  execute.hwnd = launcher_window();
  execute.lpVerb = L"open";
  execute.lpFile = target.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&execute))
    return std::unexpected("cannot open " + address + ": " + system_error_text(GetLastError()));
  return {};
}

}  // namespace launcher
