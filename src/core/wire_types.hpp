#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace launcher {

// Failure value of the sign-in commands and of the authentication services. On the bridge it is an
// object with one member named after the variant, holding the message.
struct AppErr {
  enum class Kind { Auth, Network, Any };
  Kind kind;
  std::string message;

  static AppErr auth(std::string m) { return {Kind::Auth, std::move(m)}; }
  static AppErr network(std::string m) { return {Kind::Network, std::move(m)}; }
  static AppErr any(std::string m) { return {Kind::Any, std::move(m)}; }

  bool operator==(const AppErr&) const = default;
  Json to_json() const;
};

// Sign-in mode: keep the password in the vault after a successful sign-in, or keep none.
enum class AuthMode { Memo, Once };

const char* to_string(AuthMode mode);

// The event that carries a download's progress to the page, and its payload.
inline constexpr std::string_view kProgressEvent = "progress";

struct Progress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::uint32_t percent = 0;
  // Once the transfer has run long enough to measure them: the recent speed and the whole seconds
  // still to go at that speed. Written only when present, after the three fields above.
  std::optional<std::uint64_t> bytes_per_second;
  std::optional<std::uint64_t> seconds_left;

  bool operator==(const Progress&) const = default;
  Json to_json() const;
};

}  // namespace launcher
