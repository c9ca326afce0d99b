#pragma once

#include <expected>
#include <string>

#include "core/json.hpp"

namespace launcher {

// The answer to one bridge call: a JSON success value, or a JSON failure value (a plain text for
// most commands, an AppErr object for the sign-in commands).
using CommandResult = std::expected<Json, Json>;

[[nodiscard]] inline CommandResult command_failure(std::string text) {
  return std::unexpected(Json(std::move(text)));
}

}  // namespace launcher
