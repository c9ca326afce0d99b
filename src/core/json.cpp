#include "core/json.hpp"

#include "core/json_syntax.hpp"
#include "core/try.hpp"

namespace launcher {

std::string json_fault_text(const JsonFault& fault) {
  switch (fault.kind) {
    case JsonFault::Kind::TooDeep:
      return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    case JsonFault::Kind::NotJson:
      break;
  }
  return "not JSON";
}

std::expected<Json, JsonFault> parse_json(std::string_view text) {
  // The checker runs first: it bounds the nesting before the library builds a value, and it
  // names the fault and where it is.
  TRY(check_json_syntax(text));
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // What the checker passes the library refuses only for a number beyond a double's range.
  if (value.is_discarded())
    return std::unexpected(JsonFault{.description = "invalid JSON value"});
  return value;
}

std::string dump_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace launcher
