#pragma once

#include <expected>
#include <string_view>

#include "core/json.hpp"
#include "net/http_types.hpp"

namespace launcher {

// Parses a whole response body with parse_json. A body that is not one JSON value fails with
// HttpError::Kind::Decode, whose cause is the fault's description ("expected value at line 1
// column 1").
[[nodiscard]] std::expected<Json, HttpError> parse_json_body(std::string_view body);

}  // namespace launcher
