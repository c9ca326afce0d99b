#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/resume_from_callback.hpp"
#include "runtime/task_runtime.hpp"

namespace launcher {
namespace {

// A task suspended on a callback that is still out (an HTTP transfer, a dialog) keeps the runtime
// from ending: a bounded join says so rather than waiting or destroying the task's frame under
// the callback's holder; once the callback comes, the task ends and the join completes.
TEST(TaskRuntime, ABoundedJoinWaitsForATaskWhoseCallbackIsStillOut) {
  TaskRuntime runtime(2);
  std::mutex mutex;
  std::move_only_function<void(int)> held;
  std::atomic<int> got = 0;
  asio::co_spawn(
      runtime.executor(),
      [&]() -> asio::awaitable<void> {
        got = co_await resume_from_callback<void(int)>([&](auto resume) {
          std::lock_guard lock(mutex);
          held = std::move(resume);
        });
      },
      asio::detached);
  const auto callback_out = [&] {
    std::lock_guard lock(mutex);
    return static_cast<bool>(held);
  };
  while (!callback_out())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  EXPECT_FALSE(runtime.join_within(std::chrono::milliseconds(200)));
  EXPECT_EQ(got, 0);
  {
    std::lock_guard lock(mutex);
    held(7);
  }
  EXPECT_TRUE(runtime.join_within(std::chrono::seconds(30)));
  EXPECT_EQ(got, 7);
}

}  // namespace
}  // namespace launcher
