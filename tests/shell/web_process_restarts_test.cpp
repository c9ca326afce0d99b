#include "shell/web_process_restarts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace launcher {
namespace {

using std::chrono::milliseconds;
using Step = WebProcessRestarts::Step;

// Ends of the web view's process, each at a time (ms after the first) with its reason, and what
// the window does after each.
TEST(WebProcessRestarts, ReloadsUnlessTheLastReloadIsLessThanAMinuteOld) {
  const std::string reload_crashed = "Web view process ended (crashed); reloading the page";
  const std::string again = "Web view process ended again within a minute; not reloading";
  struct End {
    long long at_ms;
    std::string reason;
    Step step;
    std::string line;
  };
  const std::vector<std::vector<End>> cases = {
      {{0, "crashed", Step::Reload, reload_crashed}},
      {{0, "crashed", Step::Reload, reload_crashed},
       {59'999, "unresponsive", Step::Stop, again},
       {200'000, "crashed", Step::Stop, ""}},
      {{0, "killed", Step::Reload, "Web view process ended (killed); reloading the page"},
       {60'000, "crashed", Step::Reload, reload_crashed},
       {90'000, "crashed", Step::Stop, again}},
  };
  for (const auto& ends : cases) {
    WebProcessRestarts restarts;
    const auto start = WebProcessRestarts::Clock::time_point{} + std::chrono::hours(5);
    for (const auto& end : ends) {
      SCOPED_TRACE("end at " + std::to_string(end.at_ms) + " ms, " + end.reason);
      const auto decision = restarts.after_end(end.reason, start + milliseconds(end.at_ms));
      EXPECT_EQ(decision.step, end.step);
      EXPECT_EQ(decision.line, end.line);
    }
  }
}

// Reports of a page that does not answer, mixed with ends: a stall is waited for while it lasts
// less than the limit, and a stall that goes on past it counts as an end.
TEST(WebProcessRestarts, WaitsForAPageThatDoesNotAnswerUpToTheLimit) {
  const std::string waiting = "Web view page is not answering; waiting up to 90 s for it";
  const std::string reload_stalled =
      "Web view process ended (unresponsive for too long); reloading the page";
  const std::string again = "Web view process ended again within a minute; not reloading";
  const std::string still = "Web view page is still not answering after a reload; not reloading";
  struct Report {
    long long at_ms;
    bool unresponsive;  // else a crash
    Step step;
    std::string line;
  };
  const std::vector<std::vector<Report>> cases = {
      // A busy PC: reports every 5 s for most of the limit, then the page answers again.
      {{0, true, Step::Wait, waiting},
       {5'000, true, Step::Wait, ""},
       {30'000, true, Step::Wait, ""},
       {55'000, true, Step::Wait, ""},
       {80'000, true, Step::Wait, ""},
       {89'999, true, Step::Wait, ""},
       // A later stall, after a quiet gap, is waited for afresh.
       {120'001, true, Step::Wait, waiting},
       {150'000, true, Step::Wait, ""}},
      // A page that never comes back: reloaded once at the limit; the reloaded page stalls past
      // the limit too, without having answered, and the window stops.
      {{0, true, Step::Wait, waiting},
       {30'000, true, Step::Wait, ""},
       {60'000, true, Step::Wait, ""},
       {90'000, true, Step::Reload, reload_stalled},
       {95'000, true, Step::Wait, waiting},
       {125'000, true, Step::Wait, ""},
       {155'000, true, Step::Wait, ""},
       {185'000, true, Step::Stop, still},
       {186'000, false, Step::Stop, ""},
       {190'000, true, Step::Stop, ""}},
      // A reloaded page that answered for a while (a quiet gap) may be reloaded for a later
      // stall; a crash within a minute of that reload still stops.
      {{0, true, Step::Wait, waiting},
       {90'000, true, Step::Wait, waiting},
       {120'000, true, Step::Wait, ""},
       {150'000, true, Step::Wait, ""},
       {180'000, true, Step::Reload, reload_stalled},
       {300'000, true, Step::Wait, waiting},
       {330'000, true, Step::Wait, ""},
       {360'000, true, Step::Wait, ""},
       {390'000, true, Step::Reload, reload_stalled},
       {400'000, false, Step::Stop, again}},
      // A stall does not hide a crash, and a crash ends the stall.
      {{0, true, Step::Wait, waiting},
       {10'000, false, Step::Reload, "Web view process ended (crashed); reloading the page"},
       {15'000, true, Step::Wait, waiting}},
  };
  for (const auto& reports : cases) {
    WebProcessRestarts restarts;
    const auto start = WebProcessRestarts::Clock::time_point{} + std::chrono::hours(5);
    for (const auto& report : reports) {
      SCOPED_TRACE("report at " + std::to_string(report.at_ms) + " ms");
      const auto now = start + milliseconds(report.at_ms);
      const auto decision = report.unresponsive ? restarts.after_unresponsive(now)
                                                : restarts.after_end("crashed", now);
      EXPECT_EQ(decision.step, report.step);
      EXPECT_EQ(decision.line, report.line);
    }
  }
}

}  // namespace
}  // namespace launcher
