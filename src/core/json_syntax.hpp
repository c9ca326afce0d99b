#pragma once

#include <expected>
#include <string_view>

#include "core/json.hpp"

namespace launcher {

// Checks that `text` is one well-formed JSON value with optional whitespace around it and a leading
// UTF-8 byte order mark at most, nested no deeper than kMaxJsonDepth, its texts valid UTF-8. Stops
// at the first fault and builds nothing, so it is safe on any input; its recursion ends at the
// depth bound.
[[nodiscard]] std::expected<void, JsonFault> check_json_syntax(std::string_view text);

}  // namespace launcher
