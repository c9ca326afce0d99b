#include "runtime/task_runtime.hpp"

#include <algorithm>
#include <thread>

namespace launcher {

TaskRuntime::TaskRuntime(unsigned threads) : pool_(threads) {}

TaskRuntime::~TaskRuntime() {
  join();
}

asio::any_io_executor TaskRuntime::executor() {
  return pool_.get_executor();
}

void TaskRuntime::join() {
  pool_.join();
}

void TaskRuntime::stop() {
  pool_.stop();
}

unsigned TaskRuntime::default_thread_count() {
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace launcher
