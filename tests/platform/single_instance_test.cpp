// The claim of the one running launcher, as the window's start uses it: a second claim finds the
// first, a request to show reaches the holder's receiver, and a claim let go is free again.

#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace launcher {
namespace {

// A name of its own per run, so that a launcher of the machine's user is never involved.
std::string test_name() {
  return "com.ornevaldis.launcher-test-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(SingleInstance, ALaterClaimFindsTheHolderWhichTakesItsRequest) {
  const std::string name = test_name();
  EXPECT_FALSE(ask_instance_to_show(name)) << "nobody holds the claim yet";

  std::atomic<int> shown = 0;
  auto holder = claim_instance(name, [&] { ++shown; });
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_NE(*holder, nullptr);

  auto later = claim_instance(name, [] {});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr) << "the claim is held";
  for (int request = 1; request <= 2; ++request) {
    auto asked = ask_instance_to_show(name);
    ASSERT_TRUE(asked) << asked.error();
    EXPECT_EQ(shown, request) << "the request was taken once it had been handled";
  }

  holder->reset();
  EXPECT_FALSE(ask_instance_to_show(name)) << "the holder has let go";
  auto next = claim_instance(name, [] {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, nullptr) << "a claim let go is free for the next start";
}

}  // namespace
}  // namespace launcher
