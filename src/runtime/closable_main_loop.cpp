/*
 * Checks closed_ twice: when work is posted and again just before it runs.
 */
#include "runtime/closable_main_loop.hpp"

namespace launcher {

void ClosableMainLoop::post(std::function<void()> work) {
  if (closed_->load())
    return;
  loop_.post([closed = closed_, work = std::move(work)] {
    if (!closed->load())
      work();
  });
}

}  // namespace launcher
