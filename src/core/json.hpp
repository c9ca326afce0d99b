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

enum class JsonFault {
  NotJson,  // not one JSON value, or not valid UTF-8
  TooDeep,  // arrays and objects nested deeper than kMaxJsonDepth
};

// "not JSON" or "nested deeper than 128 levels".
std::string json_fault_text(JsonFault fault);

// Whether arrays and objects in `text` nest deeper than `max_depth` levels, brackets inside
// strings not counting. Builds nothing, so it is safe on any input.
bool json_nests_deeper_than(std::string_view text, int max_depth);

// Parses `text` as one JSON value, refusing documents nested deeper than kMaxJsonDepth first.
std::expected<Json, JsonFault> parse_json(std::string_view text);

// The compact text of `value`; bytes of its texts that are not valid UTF-8 become U+FFFD rather
// than failing, so that writing a value never throws.
std::string dump_json(const Json& value);

}  // namespace launcher
