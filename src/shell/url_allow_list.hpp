#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace launcher {

// Admits the URLs the page may request: those under `base` (same scheme, host and port, and a
// path at or below base's path, compared after dot segments are resolved). URLs with user
// information, other schemes or that do not parse are refused. On success gives the URL in the
// normalised form that was checked, which is the one to request.
[[nodiscard]] std::expected<std::string, std::string> admit_url_under(std::string_view url,
                                                                      std::string_view base);

// Addresses the page may open in the default browser: those beginning with http:// or https://.
bool may_open_in_browser(std::string_view address);

}  // namespace launcher
