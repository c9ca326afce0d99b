#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "net/http_types.hpp"

namespace launcher {

// Parses a whole response body as one JSON value that only whitespace may follow. A body that is
// not such a value fails with HttpError::Kind::Decode, whose cause names the fault and where it is
// ("expected value at line 1 column 1").
std::expected<Json, HttpError> parse_json_body(std::string_view body);

// The first syntax fault of `text` as "<fault> at line N column M", or nothing when `text` is one
// well-formed JSON value with optional surrounding whitespace. Columns count bytes from 1; a fault
// at the end of the text points just past its last byte (column 0 for an empty text). Nesting
// deeper than 128 levels is a fault, so that no input can exhaust the stack.
std::optional<std::string> json_syntax_fault(std::string_view text);

}  // namespace launcher
