#pragma once

#include <string_view>

#include "core/json.hpp"

namespace launcher {

// Where the back end sends its events for the page. emit() may be called from any thread; delivery
// happens on the main loop, in the order of the emit() calls of one thread. It reports whether the
// event could be handed over.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual bool emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace launcher
