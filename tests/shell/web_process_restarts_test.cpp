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

}  // namespace
}  // namespace launcher
