/*
 * Alternates between claiming the single instance and asking the current holder to show its
 * window, until one of the two settles the start or the tries run out.
 */
#include "app/window/single_launcher.hpp"

#include <chrono>
#include <thread>

#include "core/console.hpp"
#include "launcher/build_config.hpp"

namespace launcher {

namespace {

// Tries of claiming and asking, alternately, and the pause between them.
constexpr int kTries = 30;
// With 30 tries this adds up to about 3 seconds of pauses, plus the time the calls take.
constexpr auto kPause = std::chrono::milliseconds(100);

}  // namespace

std::expected<LauncherStart, std::string> start_single_launcher(const ShowRequest& on_show) {
  std::string why;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    auto claim = claim_instance(build_config::kAppIdentifier, on_show);
    if (!claim) {
      print_line("Cannot make sure that only one launcher runs (" + claim.error() +
                 "); starting anyway");
      return LauncherStart{};
    }
    // A null claim without an error means that another launcher holds it, so that one is asked
    // next.
    if (*claim)
      return LauncherStart{.claim = std::move(*claim)};
    auto asked = ask_instance_to_show(build_config::kAppIdentifier);
    if (asked) {
      print_line("The launcher is already running; its window is brought to the front");
      return LauncherStart{.handed_over = true};
    }
    // Only the latest reason is kept, for the final message.
    why = asked.error();
    std::this_thread::sleep_for(kPause);
  }
  return std::unexpected("a launcher is already running but does not answer: " + why);
}

}  // namespace launcher
