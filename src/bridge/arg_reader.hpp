#pragma once

// Strict reader of a command's JSON arguments. Members are read in the order the command lists
// them; the first member that is missing, null or of the wrong kind decides the failure text.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/json.hpp"
#include "core/wire_types.hpp"

namespace launcher {

// Each argument kind turns one present, non-null JSON value into its C++ value, or describes the
// mismatch the way the bridge reports it ("invalid type: integer `5`, expected a string").
struct StringArg {
  using value_type = std::string;
  [[nodiscard]] static std::expected<value_type, std::string> read(const Json& value);
};

struct AuthModeArg {
  using value_type = AuthMode;
  [[nodiscard]] static std::expected<value_type, std::string> read(const Json& value);
};

// A JSON integer written without fraction or exponent, within the signed 64-bit range.
struct Int64Arg {
  using value_type = std::int64_t;
  [[nodiscard]] static std::expected<value_type, std::string> read(const Json& value);
};

// "integer `5`", "string \"x\"", "sequence", ...: the kind and value of a JSON value in a failure
// text.
std::string describe_json_value(const Json& value);

std::string invalid_args_text(std::string_view command, std::string_view member,
                              std::string_view description);
std::string missing_key_text(std::string_view command, std::string_view member);

namespace detail {
template <typename Kind>
[[nodiscard]] std::expected<typename Kind::value_type, std::string> read_member(
    std::string_view command, const Json& args, std::string_view member) {
  const auto found = args.is_object() ? args.find(std::string(member)) : args.end();
  if (!args.is_object() || found == args.end() || found->is_null()) {
    return std::unexpected(invalid_args_text(command, member, missing_key_text(command, member)));
  }
  auto value = Kind::read(*found);
  if (!value)
    return std::unexpected(invalid_args_text(command, member, value.error()));
  return value;
}
}  // namespace detail

// Reads the members `names` of `args` as the kinds `Kinds...`, in order. On failure the error is
// the bridge's failure text for the first offending member.
template <typename... Kinds>
[[nodiscard]] std::expected<std::tuple<typename Kinds::value_type...>, std::string> read_args(
    std::string_view command, const Json& args,
    const std::array<std::string_view, sizeof...(Kinds)>& names) {
  std::string failure;
  std::tuple<std::optional<typename Kinds::value_type>...> slots;
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return ([&] {
      auto value = detail::read_member<Kinds>(command, args, names[I]);
      if (!value) {
        failure = std::move(value.error());
        return false;
      }
      std::get<I>(slots) = std::move(*value);
      return true;
    }() && ...);
  }(std::index_sequence_for<Kinds...>{});
  if (!ok)
    return std::unexpected(std::move(failure));
  return std::apply([](auto&... slot) { return std::tuple{std::move(*slot)...}; }, slots);
}

}  // namespace launcher
