// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include "platform/wide_text.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/url_allow_list.hpp"

namespace launcher {

std::expected<void, std::string> open_in_default_browser(const std::string& address) {
  // The shell would also start a program or open a file for an address of another kind.
  if (!may_open_in_browser(address))
    return std::unexpected("cannot open " + address + ": not an http or https address");
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", wide_from_utf8(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32 and an error code otherwise.
  if (result <= 32)
    return std::unexpected("cannot open " + address + ": " +
                           system_error_text(static_cast<unsigned long>(result)));
  return {};
}

}  // namespace launcher
