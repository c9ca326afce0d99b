#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// What the window shows when its page cannot be brought back.
inline constexpr std::string_view kPageStoppedText =
    "The launcher's page stopped unexpectedly. Close the window and start the launcher again.";

// What a window does when its web view's process ends (it crashed or was killed): it loads the
// page again from its start, which shows the sign-in screen as after a start. An end within a
// minute of the last reload stops that instead of reloading in a loop: the window then shows
// kPageStoppedText, and later ends change nothing. Both engines follow it.
//
// A page that stops answering is not an end: on a busy PC it comes back by itself, and a reload
// would sign the user out. The engine reports it again every few seconds while it lasts; only
// when it has lasted kUnresponsiveLimit does it count as an end, reloaded or stopped as above.
// Reports more than kUnresponsiveGap apart belong to separate stalls, each waited for afresh (the
// page answered in between). A page that never comes back is reloaded once: when the reloaded
// page stalls past the limit too, without having answered, the window stops.
class WebProcessRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kMinimumLife = std::chrono::minutes(1);
  static constexpr Clock::duration kUnresponsiveLimit = std::chrono::seconds(90);
  static constexpr Clock::duration kUnresponsiveGap = std::chrono::seconds(30);

  enum class Step { Reload, Stop, Wait };
  struct Decision {
    Step step;
    std::string line;  // the diagnostic line for standard output; empty when there is none
  };

  // The process ended at `now`; `reason` is a short word ("crashed", "killed").
  Decision after_end(std::string_view reason, Clock::time_point now);

  // The page's process was reported as not answering at `now`.
  Decision after_unresponsive(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_reload_;
  // The stall under way: its first report and its latest.
  std::optional<Clock::time_point> unresponsive_since_;
  Clock::time_point last_unresponsive_{};
  // The last reload was for a stall, and the page has not answered since.
  bool reloaded_for_stall_ = false;
  bool stopped_ = false;
};

}  // namespace launcher
