#include "platform/held_file_retry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "core/console.hpp"

namespace launcher {

namespace {

using Clock = std::chrono::steady_clock;

// The tries of one step: whether one more may start after a failure, and how long to wait first.
class HeldTries {
 public:
  explicit HeldTries(HeldFileRetry policy)
      : policy_(policy), end_(Clock::now() + policy.bound), delay_(policy.first_delay) {}

  // Waits before the next try and says so, or answers false once the bound has passed.
  bool wait_again(std::string_view what, std::string_view reason) {
    const auto now = Clock::now();
    if (now >= end_)
      return false;
    const auto wait = std::min<Clock::duration>(delay_, end_ - now);
    print_error_line(fmt::format("{}: held by another program ({}), trying again in {} ms", what,
                                 reason,
                                 std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    std::this_thread::sleep_for(wait);
    delay_ = std::min(delay_ * 2, std::max(kHeldFileMaxDelay, policy_.first_delay));
    return true;
  }

 private:
  HeldFileRetry policy_;
  Clock::time_point end_;
  std::chrono::milliseconds delay_;
};

}  // namespace

std::error_code retry_while_held(std::string_view what,
                                 const std::function<std::error_code()>& step,
                                 HeldFileRetry policy) {
  HeldTries tries(policy);
  for (;;) {
    const std::error_code error = step();
    if (!error || !is_held_file_error(error) || !tries.wait_again(what, error.message()))
      return error;
  }
}

std::expected<void, std::string> retry_while_held(
    std::string_view what, const std::function<std::expected<void, StepFailure>()>& step,
    HeldFileRetry policy) {
  HeldTries tries(policy);
  for (;;) {
    auto done = step();
    if (done)
      return {};
    if (!is_held_file_error(done.error().code) || !tries.wait_again(what, done.error().text))
      return std::unexpected(std::move(done.error().text));
  }
}

}  // namespace launcher
