#pragma once

#include <expected>
#include <string>

namespace launcher {

// Opens `address` with the desktop's default handler (the browser for http and https). Callers
// check the address first (see may_open_in_browser).
[[nodiscard]] std::expected<void, std::string> open_in_default_browser(const std::string& address);

}  // namespace launcher
