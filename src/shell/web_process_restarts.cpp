/*
 * Limits reloads by the time since the last one; once stopped_ is set nothing here clears it, so
 * later ends give Stop.
 */
#include "shell/web_process_restarts.hpp"

#include <fmt/format.h>

namespace launcher {

WebProcessRestarts::Decision WebProcessRestarts::after_end(std::string_view reason,
                                                           Clock::time_point now) {
  if (stopped_)
    return {.step = Step::Stop, .line = {}};
  // An end 59 seconds after a reload stops; one at 60 seconds reloads again.
  if (last_reload_ && now - *last_reload_ < kMinimumLife) {
    stopped_ = true;
    return {.step = Step::Stop,
            .line = "Web view process ended again within a minute; not reloading"};
  }
  last_reload_ = now;
  return {.step = Step::Reload,
          .line = fmt::format("Web view process ended ({}); reloading the page", reason)};
}

}  // namespace launcher
