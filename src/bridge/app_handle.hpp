#pragma once

#include <string_view>

#include "bridge/json.hpp"

namespace launcher {

// The application handle through which commands send events to the page. emit() may be called from
// any thread; delivery to the page happens on the main loop, in the order of the emit() calls of
// one thread. It reports whether the event could be handed over.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace launcher
