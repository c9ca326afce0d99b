#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/closable_main_loop.hpp"
#include "runtime/queue_main_loop.hpp"

namespace launcher {
namespace {

// Once closed, nothing posted reaches the loop's thread: neither work already in its queue nor
// work posted later, which is let go at once (what it holds is freed, not kept in the queue).
TEST(ClosableMainLoop, RunsWorkUntilClosedAndNothingAfter) {
  QueueMainLoop queue;
  ClosableMainLoop loop(queue);
  std::vector<std::string> ran;

  loop.post([&] { ran.emplace_back("before"); });
  ASSERT_TRUE(queue.run_until([&] { return !ran.empty(); }));

  loop.post([&] { ran.emplace_back("queued when closed"); });
  loop.close();
  auto held = std::make_shared<int>(0);
  loop.post([&ran, held] { ran.emplace_back("after"); });
  EXPECT_EQ(held.use_count(), 1);

  EXPECT_FALSE(queue.run_until([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_EQ(ran, std::vector<std::string>{"before"});
}

}  // namespace
}  // namespace launcher
