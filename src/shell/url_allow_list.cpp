/*
 * Compares two URLs part by part after libcurl has parsed both the same way, so differences in
 * letter case, default port or dot segments do not matter. The caller gets the text rebuilt from
 * the parsed parts, not the one it passed in. The browser check stands apart: it parses nothing
 * and looks at the prefix alone.
 */
#include "shell/url_allow_list.hpp"
#include "core/text.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <optional>

namespace launcher {

namespace {

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
  std::string normalised;
};

// Copies the component before freeing curl's own string. A component the URL lacks gives nothing,
// which parse() requires of user and password and refuses for the rest.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr)
    return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::optional<ParsedUrl> parse(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD))
    return std::nullopt;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = part(url.get(), CURLUPART_PATH);
  auto whole = part(url.get(), CURLUPART_URL);
  if (!scheme || !host || !port || !path || !whole)
    return std::nullopt;
  return ParsedUrl{ascii_lowercase(*scheme), ascii_lowercase(*host), *port, *path, *whole};
}

bool path_is_under(std::string_view path, std::string_view base_path) {
  // Without its trailing slashes, base /api/ admits /api and /api/x; the check on the rest refuses
  // /apix. Base / becomes empty and admits every absolute path.
  while (base_path.ends_with('/'))
    base_path.remove_suffix(1);
  if (!path.starts_with(base_path))
    return false;
  const auto rest = path.substr(base_path.size());
  return rest.empty() || rest.starts_with('/');
}

}  // namespace

std::expected<std::string, std::string> admit_url_under(std::string_view url,
                                                        std::string_view base) {
  const auto refused = [&] {
    return std::unexpected(fmt::format("url not allowed on the configured scope: {}", url));
  };
  const auto parsed_base = parse(base);
  const auto parsed = parse(url);
  if (!parsed_base || !parsed)
    return refused();
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return refused();
  if (parsed->scheme != parsed_base->scheme || parsed->host != parsed_base->host ||
      parsed->port != parsed_base->port || !path_is_under(parsed->path, parsed_base->path)) {
    return refused();
  }
  return parsed->normalised;
}

bool may_open_in_browser(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace launcher
