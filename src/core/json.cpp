#include "core/json.hpp"

namespace launcher {

std::string json_fault_text(JsonFault fault) {
  switch (fault) {
    case JsonFault::TooDeep:
      return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    case JsonFault::NotJson:
      break;
  }
  return "not JSON";
}

bool json_nests_deeper_than(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character, a quote included
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth)
          return true;
        break;
      case ']':
      case '}':
        // A closing bracket with nothing open is a syntax fault the parser reports.
        if (depth > 0)
          --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

std::expected<Json, JsonFault> parse_json(std::string_view text) {
  if (json_nests_deeper_than(text, kMaxJsonDepth))
    return std::unexpected(JsonFault::TooDeep);
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded())
    return std::unexpected(JsonFault::NotJson);
  return value;
}

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace launcher
