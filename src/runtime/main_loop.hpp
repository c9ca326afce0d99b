#pragma once

#include <functional>

namespace launcher {

// The thread that owns the page: answers and events are always handed to the page from it.
// post() may be called from any thread; the function runs later on the main loop's thread.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace launcher
