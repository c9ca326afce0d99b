/*
 * Wraps the JSON parser so that its failure becomes an HttpError.
 */
#include "net/json_body.hpp"

#include <utility>

namespace launcher {

std::expected<Json, HttpError> parse_json_body(std::string_view body) {
  auto value = parse_json(body);
  if (!value) {
    // With url left empty, describe() prints no URL part.
    return std::unexpected(
        HttpError{.kind = HttpError::Kind::Decode, .cause = std::move(value.error().description)});
  }
  return std::move(*value);
}

}  // namespace launcher
