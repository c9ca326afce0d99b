#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "runtime/main_loop.hpp"

namespace launcher {

// A main loop that needs no toolkit: work posted from any thread waits in a queue until the thread
// that runs the loop takes it, in the order it was posted. The window-less bridge runs on it, and
// tests use it to receive answers on their own thread exactly as the window delivers them.
class QueueMainLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override;

  // Runs posted work until `done()` holds, checked before each piece of work, for as long as it
  // takes.
  void run(const std::function<bool()>& done);

  // The same, giving up when `timeout` passes first (then false).
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  bool run_within(const std::function<bool()>& done,
                  std::optional<std::chrono::milliseconds> timeout);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace launcher
