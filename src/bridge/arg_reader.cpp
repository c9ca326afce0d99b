/*
 * Converts single JSON values to C++ values, or words the reason why they do not fit. Each read()
 * checks the value's kind before extracting it, so a mismatch becomes text and not an exception.
 * read_member() has already turned away missing and null members, and it wraps the text from here
 * with the command and member names.
 */
#include "bridge/arg_reader.hpp"

#include <fmt/format.h>

#include <limits>

namespace launcher {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    // The JSON library stores signed and unsigned integers as separate kinds; each is fetched at
    // its own type, so values above the signed range print correctly.
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", dump_json(value));
    case Json::value_t::string:
      // The serialized string brings its own quotes, so the format adds none.
      return fmt::format("string {}", dump_json(value));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_args_text(std::string_view command, std::string_view member,
                              std::string_view description) {
  return fmt::format("invalid args `{}` for command `{}`: {}", member, command, description);
}

// Serves as the description inside invalid_args_text(): "invalid args `id` for command `open`:
// command open missing required key id".
std::string missing_key_text(std::string_view command, std::string_view member) {
  return fmt::format("command {} missing required key {}", command, member);
}

namespace {
std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected);
}
}  // namespace

std::expected<std::string, std::string> StringArg::read(const Json& value) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<AuthMode, std::string> AuthModeArg::read(const Json& value) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "`Memo` or `Once`"));
  const auto& text = value.get_ref<const std::string&>();
  if (text == "Memo")
    return AuthMode::Memo;
  if (text == "Once")
    return AuthMode::Once;
  // The match is exact, so "memo" ends here as an unknown variant, while a number was already
  // refused as an invalid type.
  return std::unexpected(fmt::format("unknown variant `{}`, expected `Memo` or `Once`", text));
}

std::expected<std::int64_t, std::string> Int64Arg::read(const Json& value) {
  // is_number_integer() is also true for unsigned values, which need the range check below.
  if (value.is_number_integer() && !value.is_number_unsigned())
    return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // 9223372036854775807 passes; one more is an integer that does not fit, reported as an invalid
    // value and not as an invalid type.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(n);
    }
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", n));
  }
  // Floats end here too: 5.0 is refused, not converted to 5.
  return std::unexpected(invalid_type(value, "i64"));
}

}  // namespace launcher
