#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/single_instance.hpp"

namespace launcher {

// How this start of the windowed launcher goes on.
struct LauncherStart {
  // Held while this start runs the launcher; let go when its window closes. Null when no claim
  // could be made at all: the launcher then runs without one (the line says why).
  std::unique_ptr<InstanceClaim> claim;
  // Another launcher of the user runs and has been asked to bring its window to the front: this
  // start ends at once, with status 0.
  bool handed_over = false;
};

// Claims being the user's one running launcher, or hands over to the one that is. A holder that
// is just ending (its claim gone, its socket no longer answering) is waited for briefly, so that a
// start right after a close still opens a window. Fails when a launcher holds the claim but does
// not take the request.
[[nodiscard]] std::expected<LauncherStart, std::string> start_single_launcher(
    const ShowRequest& on_show);

}  // namespace launcher
