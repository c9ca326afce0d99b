#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_types.hpp"

namespace launcher {

// "bytes <first>-<last>/<total>" of a 206.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};
std::optional<ContentRange> parse_content_range(std::string_view text);

// What makes a request for part of the archive safe to join with what came before: a strong
// entity tag, else the modification date. Sent as If-Range, so that a server whose archive changed
// answers with the whole new one rather than a piece of it.
std::optional<std::string> validator_of(const HttpHeaders& headers);

}  // namespace launcher
