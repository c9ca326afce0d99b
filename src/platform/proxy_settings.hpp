#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/system_proxy.hpp"

namespace launcher {

// The rules of the Windows Internet Settings proxy that need no system call, shared by both
// platforms so that both test them.

// Scheme, host and port of an absolute URL, as a proxy setting looks at them.
struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case, an IPv6 address without its brackets
  std::uint16_t port;  // the scheme's own port when the URL gives none
};

// The origin of `url` ("scheme://[user@]host[:port][/...]"), or why it has none.
[[nodiscard]] std::expected<UrlOrigin, std::string> url_origin(std::string_view url);

// The current user's proxy settings as Windows keeps them (WINHTTP_CURRENT_USER_IE_PROXY_CONFIG).
struct InternetProxySettings {
  bool auto_detect = false;
  std::string auto_config_url;  // the PAC script's address; empty: none
  std::string proxy_server;     // the static proxy: "host:port" or "http=host:port;https=..."
  std::string bypass_list;      // where the static proxy is not used: "<local>;*.corp;10.*"

  bool auto_configured() const { return auto_detect || !auto_config_url.empty(); }
};

// The proxy that a proxy list gives for requests of `scheme`, in the form libcurl takes; none when
// it gives none. The list's entries are separated by ';' or blanks, and each is
// "[scheme=][proxy scheme://]host[:port]": an entry for the scheme wins over one for every scheme,
// which wins over a "socks=" entry (a SOCKS 4 proxy, as Internet Explorer meant it). A host
// without a port gets 80, as Windows gives it, rather than libcurl's 1080. The first of several
// entries of one kind wins: the auto-configuration's answers are lists in order of preference.
std::optional<std::string> proxy_for_scheme(std::string_view proxy_list, std::string_view scheme);

// Whether the bypass list sends requests to `host` past the static proxy. Entries are separated by
// ';', ',' or blanks: "<local>" is any name without a dot, "*" stands for any run of characters,
// a leading '.' for "*.", and letter case does not count. The loopback names and addresses
// (localhost, 127.0.0.0/8, ::1) bypass the proxy unless the list holds "<-loopback>", as on
// Windows.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

// The route the static part of `settings` gives to requests for `origin`.
ProxyRoute static_proxy_route(const InternetProxySettings& settings, const UrlOrigin& origin);

// The environment variables libcurl reads for a proxy for requests of `scheme`, in its order. When
// one is set, it decides rather than the system's settings.
std::span<const char* const> proxy_environment_variables(std::string_view scheme);

}  // namespace launcher
