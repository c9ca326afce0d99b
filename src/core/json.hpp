#pragma once

#include <nlohmann/json.hpp>

namespace launcher {

// JSON values on the bridge keep their members in insertion order, so that records such as
// Progress go out with their fields in the documented order.
using Json = nlohmann::ordered_json;

}  // namespace launcher
