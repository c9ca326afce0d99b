#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "deployments/download_progress.hpp"
#include "deployments/downloads_in_progress.hpp"

namespace launcher {
namespace {

using namespace std::chrono_literals;
using Clock = DownloadProgress::Clock;

struct Step {
  Clock::duration at;  // since the start
  std::uint64_t piece;
  std::uint64_t received;  // what the archive holds after the piece
  std::optional<Progress> event;
};

// The percentage rule, the speed over the last five seconds once a second has passed, and the
// time left at that speed; a transfer that starts over neither lowers `downloaded` nor repeats a
// percentage.
TEST(DownloadProgress, EventsCarryTheRecentSpeedOnceASecondHasPassed) {
  const Clock::time_point start{};
  DownloadProgress progress(1000, start);
  const std::vector<Step> steps = {
      {100ms, 100, 100, Progress{100, 1000, 10}},  // too early to tell a speed
      {900ms, 0, 100, std::nullopt},
      {2s, 100, 200, Progress{200, 1000, 20, 100, 8}},  // 200 bytes in 2 s
      {2s, 0, 200, std::nullopt},                       // no rise, no event
      // 8 s in: the window holds the last 5 s, from the sample at 2 s (200 bytes) to 600 bytes.
      {8s, 400, 600, Progress{600, 1000, 60, 66, 7}},
      // The server sends the archive again from its start: nothing until it passes 60 %.
      {9s, 300, 300, std::nullopt},
      {10s, 310, 610, Progress{610, 1000, 61, 126, 4}},  // 1010 bytes since 2 s
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(step.at).count());
    EXPECT_EQ(progress.add(step.piece, step.received, start + step.at), step.event);
  }
}

TEST(DownloadProgress, JsonCarriesTheSpeedFieldsOnlyWhenMeasured) {
  EXPECT_EQ((Progress{1, 2, 50}).to_json().dump(), R"({"downloaded":1,"total":2,"percent":50})");
  EXPECT_EQ((Progress{1, 2, 50, 1000, 3}).to_json().dump(),
            R"({"downloaded":1,"total":2,"percent":50,"bytesPerSecond":1000,"secondsLeft":3})");
}

TEST(DownloadsInProgress, CancelsOnlyARunningDownloadAndOnlyOnce) {
  DownloadsInProgress downloads;
  EXPECT_FALSE(downloads.cancel("PROD-EU")) << "nothing runs";
  {
    auto first = downloads.add("PROD-EU");
    auto other = downloads.add("TEST");
    EXPECT_FALSE(downloads.cancel("prod-eu")) << "names are compared exactly";
    EXPECT_TRUE(downloads.cancel("PROD-EU"));
    EXPECT_TRUE(first.token().stop_requested());
    EXPECT_FALSE(other.token().stop_requested());
    EXPECT_FALSE(downloads.cancel("PROD-EU")) << "already ending";
  }
  EXPECT_FALSE(downloads.cancel("TEST")) << "its call has answered";
}

// At close every download ends, also one whose task registers only after the close began.
TEST(DownloadsInProgress, CancelAllEndsTheRunningAndTheLaterDownloads) {
  DownloadsInProgress downloads;
  auto running = downloads.add("PROD-EU");
  downloads.cancel_all();
  EXPECT_TRUE(running.token().stop_requested());
  EXPECT_TRUE(downloads.add("TEST").token().stop_requested());
}

}  // namespace
}  // namespace launcher
