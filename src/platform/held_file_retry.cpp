#include "platform/held_file_retry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/console.hpp"

namespace launcher {

namespace {

using Clock = std::chrono::steady_clock;

// What ends the waits: the process's close for all of them, a download's cancel for its own.
struct HeldFileWaits {
  std::mutex mutex;
  std::condition_variable_any wake;
  bool ended = false;
};

HeldFileWaits& held_file_waits() {
  static HeldFileWaits waits;
  return waits;
}

// The innermost HeldFileWaitsStopOn's token. A plain pointer: MinGW's thread_local objects with a
// destructor can crash as their thread ends.
thread_local const std::stop_token* this_thread_stop = nullptr;

// Sleeps `wait` unless the waits end first; true when they did (now or before).
bool waits_ended_during(Clock::duration wait) {
  auto& waits = held_file_waits();
  std::unique_lock lock(waits.mutex);
  const std::stop_token stop = held_file_waits_stop();
  waits.wake.wait_for(lock, stop, wait, [&] { return waits.ended; });
  return waits.ended || stop.stop_requested();
}

bool waits_ended() {
  return waits_ended_during(Clock::duration::zero());
}

// The tries of one step: whether one more may start after a failure, and how long to wait first.
class HeldTries {
 public:
  explicit HeldTries(HeldFileRetry policy)
      : policy_(policy), end_(Clock::now() + policy.bound), delay_(policy.first_delay) {}

  // Waits before the next try and says so, or answers false once the bound has passed.
  bool wait_again(std::string_view what, std::string_view reason) {
    const auto now = Clock::now();
    if (now >= end_ || waits_ended())
      return false;
    const auto wait = std::min<Clock::duration>(delay_, end_ - now);
    print_error_line(fmt::format("{}: held by another program ({}), trying again in {} ms", what,
                                 reason,
                                 std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (waits_ended_during(wait))
      return false;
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

void end_held_file_waits() {
  auto& waits = held_file_waits();
  {
    std::lock_guard lock(waits.mutex);
    waits.ended = true;
  }
  waits.wake.notify_all();
}

HeldFileWaitsStopOn::HeldFileWaitsStopOn(std::stop_token stop)
    : stop_(std::move(stop)), outer_(std::exchange(this_thread_stop, &stop_)) {}

HeldFileWaitsStopOn::~HeldFileWaitsStopOn() {
  this_thread_stop = outer_;
}

std::stop_token held_file_waits_stop() {
  return this_thread_stop != nullptr ? *this_thread_stop : std::stop_token();
}

}  // namespace launcher
