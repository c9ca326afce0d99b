#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace launcher {

// The shared multi-threaded asynchronous runtime on which task commands, the page's HTTP requests
// and the update check run. Tasks are C++20 coroutines (asio::awaitable) spawned on executor().
//
// A runtime ends only when every task has ended: a coroutine suspended on a callback (an HTTP
// transfer, a lock, a dialog) is resumed by whoever holds that callback, so destroying its frame
// while the callback is still out would let the holder resume freed memory. The owner therefore
// ends what the tasks wait on first (cancels downloads, shuts the HTTP client down), then joins.
class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned threads = default_thread_count());
  ~TaskRuntime();  // joins
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  asio::any_io_executor executor();
  // Lets running tasks finish, then stops the worker threads.
  void join();
  // The same, giving up after `bound`: false when tasks were still running then. They still run,
  // and the join goes on: a later join() or join_within() waits for the same end. Until it comes,
  // nothing the tasks use may be destroyed; a caller that cannot wait ends the process instead
  // (end_process_now).
  bool join_within(std::chrono::milliseconds bound);

  static unsigned default_thread_count();

 private:
  asio::thread_pool pool_;
  // The pool has no timed join: one thread of the runtime's own joins it, once, and says when.
  std::mutex join_mutex_;
  std::condition_variable joined_changed_;
  bool joined_ = false;
  std::thread joiner_;
};

}  // namespace launcher
