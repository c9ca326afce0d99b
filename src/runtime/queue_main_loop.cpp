/*
 * Passes work from posting threads to the thread inside run_within, through queue_ under mutex_
 * and ready_.
 */
#include "runtime/queue_main_loop.hpp"

namespace launcher {

void QueueMainLoop::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void QueueMainLoop::run(const std::function<bool()>& done) {
  (void)run_within(done, std::nullopt);
}

bool QueueMainLoop::run_until(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  return run_within(done, timeout);
}

bool QueueMainLoop::run_within(const std::function<bool()>& done,
                               std::optional<std::chrono::milliseconds> timeout) {
  // Fixed once, so all work shares one timeout. Work already queued is still taken after the
  // deadline, because the wait returns true whenever has_work holds.
  const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                : std::chrono::steady_clock::time_point::max();
  // A change to done() made by another thread goes unnoticed during the wait until work is posted.
  while (!done()) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      const auto has_work = [&] { return !queue_.empty(); };
      if (timeout) {
        if (!ready_.wait_until(lock, deadline, has_work))
          return false;
      } else {
        ready_.wait(lock, has_work);
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so work can itself call post().
    work();
  }
  return true;
}

}  // namespace launcher
