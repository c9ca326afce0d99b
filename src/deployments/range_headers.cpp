/*
 * Turns a Content-Range value into three checked numbers and picks the header text by which later
 * requests name the same archive; both give nullopt when nothing usable is there.
 */
#include "deployments/range_headers.hpp"

#include <charconv>
#include <system_error>

namespace launcher {

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so "12x" leaves `end` short of the text; a value past
  // 64 bits sets `error`.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<ContentRange> parse_content_range(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (!text.starts_with(kUnit))
    return std::nullopt;
  text.remove_prefix(kUnit.size());
  const auto dash = text.find('-');
  const auto slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
    return std::nullopt;
  const auto first = number(text.substr(0, dash));
  const auto last = number(text.substr(dash + 1, slash - dash - 1));
  const auto total = number(text.substr(slash + 1));
  // `last` is inclusive: "bytes 0-99/100" passes, "bytes 0-100/100" does not. An unknown total,
  // "*", is no number and is refused too.
  if (!first || !last || !total || *last < *first || *last >= *total)
    return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<std::string> validator_of(const HttpHeaders& headers) {
  // A weak tag starts with W/ rather than a quote, so it falls through to the date.
  if (const auto tag = find_header(headers, "ETag"); tag && tag->starts_with('"'))
    return std::string(*tag);
  if (const auto date = find_header(headers, "Last-Modified"); date && !date->empty())
    return std::string(*date);
  return std::nullopt;
}

}  // namespace launcher
