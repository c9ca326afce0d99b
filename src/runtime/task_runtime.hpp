#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace launcher {

// The shared multi-threaded asynchronous runtime on which task commands, the page's HTTP requests
// and the update check run. Tasks are C++20 coroutines (asio::awaitable) spawned on executor().
class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned threads = default_thread_count());
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  asio::any_io_executor executor();
  // Lets running tasks finish, then stops the worker threads.
  void join();
  // Stops the worker threads at once, leaving unfinished tasks suspended; they are destroyed
  // (their scopes unwound) with the runtime. Used when the process ends with tasks still running.
  void stop();

  static unsigned default_thread_count();

 private:
  asio::thread_pool pool_;
};

}  // namespace launcher
