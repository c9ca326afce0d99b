#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace launcher {

// JSON values on the bridge keep their members in insertion order, so that records such as
// Progress go out with their fields in the documented order.
using Json = nlohmann::ordered_json;

// Copying and destroying a value recurse once per level of nesting, so a document nested without
// bound could exhaust the stack: deeper documents are refused before a value is built.
inline constexpr int kMaxJsonDepth = 128;

// The largest message the back end takes in one piece from the page or from the runner's input.
inline constexpr std::size_t kMaxJsonMessageBytes = std::size_t{4} << 20;

// Why a text was not read as a JSON value: the first fault met reading it from the start.
struct JsonFault {
  enum class Kind {
    NotJson,  // not one JSON value, or not valid UTF-8
    TooDeep,  // arrays and objects nested deeper than kMaxJsonDepth
  };
  Kind kind = Kind::NotJson;
  // The fault and where it is: "expected value at line 1 column 1". Lines and columns count from
  // 1, columns in bytes; a fault at the end of the text points just past its last byte (column 0
  // for an empty text).
  std::string description;
};

// The fault's kind in a few words: "not JSON" or "nested deeper than 128 levels".
std::string json_fault_text(const JsonFault& fault);

// Reads `text` as one JSON value that only whitespace may surround (a leading UTF-8 byte order mark
// is skipped). The text is checked whole, its nesting bounded by kMaxJsonDepth, before a value is
// built, so it is safe on any input.
[[nodiscard]] std::expected<Json, JsonFault> parse_json(std::string_view text);

// The compact text of `value`; bytes of its texts that are not valid UTF-8 become U+FFFD rather
// than failing, so that writing a value never throws.
std::string dump_json(const Json& value);

}  // namespace launcher
