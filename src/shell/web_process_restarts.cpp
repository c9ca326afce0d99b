/*
 * Decides whether a window reloads its page, waits or stops, judging by the time points its caller
 * passes in. Ended processes and stalls past the limit both go through after_end, so they share
 * one last_reload_. Once stopped_ is set it stays set, and both methods answer Stop with an empty
 * line.
 */
#include "shell/web_process_restarts.hpp"

#include <fmt/format.h>

namespace launcher {

WebProcessRestarts::Decision WebProcessRestarts::after_end(std::string_view reason,
                                                           Clock::time_point now) {
  unresponsive_since_.reset();
  reloaded_for_stall_ = false;
  if (stopped_)
    return {.step = Step::Stop, .line = {}};
  if (last_reload_ && now - *last_reload_ < kMinimumLife) {
    stopped_ = true;
    return {.step = Step::Stop,
            .line = "Web view process ended again within a minute; not reloading"};
  }
  last_reload_ = now;
  return {.step = Step::Reload,
          .line = fmt::format("Web view process ended ({}); reloading the page", reason)};
}

WebProcessRestarts::Decision WebProcessRestarts::after_unresponsive(Clock::time_point now) {
  if (stopped_)
    return {.step = Step::Stop, .line = {}};
  // Measured before last_unresponsive_ moves to now; afterwards the gap would always be zero.
  const bool answered_meanwhile = now - last_unresponsive_ > kUnresponsiveGap;
  const bool new_stall = !unresponsive_since_ || answered_meanwhile;
  last_unresponsive_ = now;
  if (answered_meanwhile)
    reloaded_for_stall_ = false;
  if (new_stall) {
    unresponsive_since_ = now;
    return {.step = Step::Wait,
            .line = fmt::format(
                "Web view page is not answering; waiting up to {} s for it",
                std::chrono::duration_cast<std::chrono::seconds>(kUnresponsiveLimit).count())};
  }
  if (now - *unresponsive_since_ < kUnresponsiveLimit)
    return {.step = Step::Wait, .line = {}};
  if (reloaded_for_stall_) {
    stopped_ = true;
    return {.step = Step::Stop,
            .line = "Web view page is still not answering after a reload; not reloading"};
  }
  auto decision = after_end("unresponsive for too long", now);
  // Set after the call, since after_end clears it. With reports every 10 s from 0, the reload
  // comes at 90, a new stall starts at 100 and the stop follows at 190.
  reloaded_for_stall_ = decision.step == Step::Reload;
  return decision;
}

}  // namespace launcher
