/*
 * Turns the text of proxy settings into a route for one request. A URL is cut down to scheme, host
 * and port, the proxy list is searched for that scheme, and a match in the bypass list then turns
 * the result into a direct connection. Both lists go through the same splitter, each with its own
 * separators. No state is kept between calls; a malformed URL gives an error text, while a list
 * without a usable entry just gives no proxy.
 */
#include "platform/proxy_settings.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/text.hpp"

namespace launcher {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// The non-empty pieces of `list` between any of the `separators`.
template <typename Visit>
void for_each_entry(std::string_view list, std::string_view separators, Visit visit) {
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find_first_of(separators, start);
    if (end == std::string_view::npos)
      end = list.size();
    // Separators in a row or at either end leave empty pieces, which are skipped: "a;;b;" visits
    // "a" and "b".
    if (end > start)
      visit(list.substr(start, end - start));
    start = end + 1;
  }
}

// `pattern` against `text`, both in lower case; '*' matches any run of characters, none included.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // `star` is the last '*' seen and `resume` the place in the text where the pattern after it is
  // tried. On a mismatch that '*' takes one more character; earlier ones need no retry, since the
  // last can take up any further text. With "*.corp" against "a.b.corp", the '.' first matches
  // after "a", 'c' fails against 'b', and the retries go on until ".corp" fits at the end.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, so the rest of the pattern may only be stars, which match nothing: "10.*"
  // fits "10.".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

bool is_ipv4_loopback(std::string_view host) {
  if (!host.starts_with("127."))
    return false;
  int parts = 0;
  bool ok = true;
  for_each_entry(host, ".", [&](std::string_view part) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character that is no digit, so the check of `end` is what
    // rejects a part such as "1a".
    ok = ok && ec == std::errc() && end == part.data() + part.size() && value <= 255;
    ++parts;
  });
  // The splitter skips empty pieces, so "127.0.0.1." also counts four parts; the last character
  // tells it apart.
  return ok && parts == 4 && host.back() != '.';
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "::1" || is_ipv4_loopback(host);
}

// `proxy` with the port its kind uses when it names none.
std::string with_default_port(std::string_view proxy) {
  const std::size_t separator = proxy.find(kSchemeSeparator);
  std::string_view prefix;  // "scheme://" when the proxy names its own
  std::string_view address = proxy;
  std::string_view port = "80";
  if (separator != std::string_view::npos) {
    prefix = proxy.substr(0, separator + kSchemeSeparator.size());
    address = proxy.substr(prefix.size());
    const std::string scheme = ascii_lowercase(proxy.substr(0, separator));
    if (scheme == "https")
      port = "443";
    else if (scheme.starts_with("socks"))
      port = "1080";
  }
  while (address.ends_with('/'))
    address.remove_suffix(1);
  // The colons inside a bracketed IPv6 address do not mark a port, so only "]:" counts there:
  // "[::1]" becomes "[::1]:80".
  const bool has_port = address.starts_with('[') ? address.find("]:") != std::string_view::npos
                                                 : address.find(':') != std::string_view::npos;
  std::string text = std::string(prefix) + std::string(address);
  if (!has_port) {
    text += ':';
    text += port;
  }
  return text;
}

}  // namespace

std::expected<UrlOrigin, std::string> url_origin(std::string_view url) {
  const std::size_t separator = url.find(kSchemeSeparator);
  if (separator == std::string_view::npos || separator == 0)
    return std::unexpected("not an absolute URL");
  UrlOrigin origin{.scheme = ascii_lowercase(url.substr(0, separator)), .host = {}, .port = 0};
  if (origin.scheme == "http")
    origin.port = 80;
  else if (origin.scheme == "https")
    origin.port = 443;
  else
    return std::unexpected("not an http or https URL");

  std::string_view authority = url.substr(separator + kSchemeSeparator.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last '@' counts, so that one inside the user part does not end up in the host.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return std::unexpected("an IPv6 address without its closing bracket");
    host = authority.substr(1, close - 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':'))
      return std::unexpected("text after an IPv6 address");
    port = rest.empty() ? rest : rest.substr(1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty())
    return std::unexpected("no host");
  origin.host = ascii_lowercase(host);
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A number too large for `value` shows in `ec`, and trailing text such as "80a" in `end`. The
    // range check also keeps the cast below from losing bits.
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::unexpected("a port that is no number from 1 to 65535");
    origin.port = static_cast<std::uint16_t>(value);
  }
  return origin;
}

std::optional<std::string> proxy_for_scheme(std::string_view proxy_list, std::string_view scheme) {
  std::optional<std::string_view> for_scheme;
  std::optional<std::string_view> for_all;
  std::optional<std::string_view> socks;
  for_each_entry(proxy_list, "; \t\r\n", [&](std::string_view entry) {
    const std::size_t equals = entry.find('=');
    const std::size_t separator = entry.find(kSchemeSeparator);
    if (equals == std::string_view::npos ||
        (separator != std::string_view::npos && separator < equals)) {
      if (!for_all)
        for_all = entry;
      return;
    }
    const std::string_view key = entry.substr(0, equals);
    const std::string_view value = entry.substr(equals + 1);
    // An empty value does not take the place of a later entry: "http=;http=p:80" gives "p:80" for
    // http.
    if (value.empty())
      return;
    if (!for_scheme && equals_ignoring_ascii_case(key, scheme))
      for_scheme = value;
    else if (!socks && equals_ignoring_ascii_case(key, "socks"))
      socks = value;
  });
  if (for_scheme)
    return with_default_port(*for_scheme);
  if (for_all)
    return with_default_port(*for_all);
  if (socks) {
    if (socks->find(kSchemeSeparator) != std::string_view::npos)
      return with_default_port(*socks);
    return with_default_port("socks4://" + std::string(*socks));
  }
  return std::nullopt;
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host) {
  const std::string name = ascii_lowercase(host);
  bool loopback_bypassed = true;
  bool listed = false;
  for_each_entry(bypass_list, ";, \t\r\n", [&](std::string_view entry) {
    if (equals_ignoring_ascii_case(entry, "<-loopback>")) {
      // Turns off the built-in loopback rule only; another entry that matches "localhost" still
      // bypasses the proxy, whichever comes first.
      loopback_bypassed = false;
      return;
    }
    if (equals_ignoring_ascii_case(entry, "<local>")) {
      // The ':' keeps an IPv6 address, which can be written without a dot, from passing as a local
      // name.
      listed = listed || name.find_first_of(".:") == std::string::npos;
      return;
    }
    if (const std::size_t separator = entry.find(kSchemeSeparator);
        separator != std::string_view::npos) {
      entry.remove_prefix(separator + kSchemeSeparator.size());
    }
    std::string pattern = ascii_lowercase(entry);
    // The dot stays in the pattern, so ".corp" matches "a.corp" but not "corp" itself.
    if (pattern.starts_with('.'))
      pattern.insert(pattern.begin(), '*');
    listed = listed || wildcard_match(pattern, name);
  });
  return listed || (loopback_bypassed && is_loopback(name));
}

ProxyRoute static_proxy_route(const InternetProxySettings& settings, const UrlOrigin& origin) {
  auto proxy = proxy_for_scheme(settings.proxy_server, origin.scheme);
  if (!proxy || bypasses_proxy(settings.bypass_list, origin.host))
    return ProxyRoute{.kind = ProxyRoute::Kind::Direct};
  return ProxyRoute{.kind = ProxyRoute::Kind::Proxy, .proxy = std::move(*proxy)};
}

// The spans point into static arrays and so stay valid after the return.
std::span<const char* const> proxy_environment_variables(std::string_view scheme) {
  // libcurl reads only the lower-case http_proxy (an upper-case HTTP_PROXY can be set by a CGI
  // request's Proxy header); Windows does not tell the cases apart anyway.
  static constexpr std::array<const char*, 3> kHttp = {"http_proxy", "all_proxy", "ALL_PROXY"};
  static constexpr std::array<const char*, 4> kHttps = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                                        "ALL_PROXY"};
  static constexpr std::array<const char*, 2> kOther = {"all_proxy", "ALL_PROXY"};
  if (equals_ignoring_ascii_case(scheme, "http"))
    return kHttp;
  if (equals_ignoring_ascii_case(scheme, "https"))
    return kHttps;
  return kOther;
}

}  // namespace launcher
