/*
 * Owns the worker pool and ends it through joiner_, which sets joined_ for every waiting caller.
 */
#include "runtime/task_runtime.hpp"

#include <algorithm>

namespace launcher {

TaskRuntime::TaskRuntime(unsigned threads) : pool_(threads) {}

TaskRuntime::~TaskRuntime() {
  join();
  // joined_ is set before joiner_ has finished, and destroying a joinable std::thread would end
  // the process.
  joiner_.join();
}

asio::any_io_executor TaskRuntime::executor() {
  return pool_.get_executor();
}

void TaskRuntime::join() {
  (void)join_within(std::chrono::milliseconds::max());
}

bool TaskRuntime::join_within(std::chrono::milliseconds bound) {
  std::unique_lock lock(join_mutex_);
  // Stays joinable after a timeout, so later calls only wait.
  if (!joiner_.joinable()) {
    joiner_ = std::thread([this] {
      pool_.join();
      std::lock_guard joined_lock(join_mutex_);
      joined_ = true;
      joined_changed_.notify_all();
    });
  }
  const auto done = [this] { return joined_; };
  // Adding max() to the current time would overflow.
  if (bound == std::chrono::milliseconds::max()) {
    joined_changed_.wait(lock, done);
    return true;
  }
  return joined_changed_.wait_for(lock, bound, done);
}

unsigned TaskRuntime::default_thread_count() {
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace launcher
