/*
 * Turns sign-in failures, sign-in modes and download progress into the JSON objects and names used
 * outside the C++ code.
 */
#include "core/wire_types.hpp"

namespace launcher {

namespace {
const char* variant_name(AppErr::Kind kind) {
  switch (kind) {
    case AppErr::Kind::Auth:
      return "Auth";
    case AppErr::Kind::Network:
      return "Network";
    case AppErr::Kind::Any:
      return "Any";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about a kind left out.
  return "Any";
}
}  // namespace

Json AppErr::to_json() const {
  Json out = Json::object();
  out[variant_name(kind)] = message;
  return out;
}

const char* to_string(AuthMode mode) {
  return mode == AuthMode::Memo ? "Memo" : "Once";
}

Json Progress::to_json() const {
  Json out = Json::object();
  out["downloaded"] = downloaded;
  out["total"] = total;
  out["percent"] = percent;
  if (bytes_per_second)
    out["bytesPerSecond"] = *bytes_per_second;
  if (seconds_left)
    out["secondsLeft"] = *seconds_left;
  return out;
}

}  // namespace launcher
