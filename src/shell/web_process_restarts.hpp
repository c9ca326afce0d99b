#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// What the window shows when its page cannot be brought back.
inline constexpr std::string_view kPageStoppedText =
    "The launcher's page stopped unexpectedly. Close the window and start the launcher again.";

// What a window does when its web view's process ends (it crashed, was killed, or stopped
// answering): it loads the page again from its start, which shows the sign-in screen as after a
// start. An end within a minute of the last reload stops that instead of reloading in a loop: the
// window then shows kPageStoppedText, and later ends change nothing. Both engines follow it.
class WebProcessRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kMinimumLife = std::chrono::minutes(1);

  enum class Step { Reload, Stop };
  struct Decision {
    Step step;
    std::string line;  // the diagnostic line for standard output; empty once stopped
  };

  // The process ended at `now`; `reason` is a short word ("crashed", "unresponsive", "killed").
  Decision after_end(std::string_view reason, Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
  bool stopped_ = false;
};

}  // namespace launcher
