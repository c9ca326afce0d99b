#include "shell/web_process_restarts.hpp"

#include <fmt/format.h>

namespace launcher {

WebProcessRestarts::Decision WebProcessRestarts::after_end(std::string_view reason,
                                                           Clock::time_point now) {
  unresponsive_since_.reset();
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
  const bool new_stall = !unresponsive_since_ || now - last_unresponsive_ > kUnresponsiveGap;
  last_unresponsive_ = now;
  if (new_stall) {
    unresponsive_since_ = now;
    return {.step = Step::Wait,
            .line = fmt::format(
                "Web view page is not answering; waiting up to {} s for it",
                std::chrono::duration_cast<std::chrono::seconds>(kUnresponsiveLimit).count())};
  }
  if (now - *unresponsive_since_ < kUnresponsiveLimit)
    return {.step = Step::Wait, .line = {}};
  return after_end("unresponsive for too long", now);
}

}  // namespace launcher
