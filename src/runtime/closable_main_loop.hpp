#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "runtime/main_loop.hpp"

namespace launcher {

// A main loop that can be closed once the thread behind it no longer runs it (the window has
// closed): work posted after close() is dropped on the posting thread, and work posted before it
// that has not run yet is skipped if the loop ever runs it. Tasks that end during the close
// therefore never hand an answer to a window, a page or a loop that has gone.
class ClosableMainLoop final : public MainLoop {
 public:
  explicit ClosableMainLoop(MainLoop& loop) : loop_(loop) {}

  void post(std::function<void()> work) override;

  // May be called from any thread; posts that race with it are dropped or skipped, never run.
  void close() { closed_->store(true); }

 private:
  MainLoop& loop_;
  // Shared with the work in the loop's queue, which may outlive this object.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace launcher
