#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "platform/held_file_retry.hpp"
#include "platform/owner_lock.hpp"

namespace launcher {

// A deployment folder taken out of its place: renamed to ".NAME.removing-XXXXXX" beside it
// (deployments/deployment_folder.hpp) and owned by its removal, so that no other clean-up sweeps
// it while it is being removed. Dropping it lets the folder go to the next clean-up's sweep.
struct RenamedAside {
  std::filesystem::path folder;  // the hidden folder
  std::string name;              // the deployment's name, for the lines
  OwnerLock owner;
};

// Renames one folder to another name in the same folder; the error is the system's own. Tests
// substitute their own to refuse the rename the way Windows does while a file inside is open.
using RenamePath =
    std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;

// How long a rename that Windows refuses because a file inside the folder is held (a scanner, the
// search indexer) is tried again: short, since the clean-up's answer waits for it; a deployment
// still held after that is kept whole for the next run.
inline constexpr HeldFileRetry kRenameAsideRetry{.bound = std::chrono::milliseconds(1'500),
                                                 .first_delay = std::chrono::milliseconds(50)};

// move_entry, tried again within kRenameAsideRetry while something holds a file inside.
std::error_code rename_while_held(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// Takes the deployment folder `folder` of deployment `name` out of its place in one step. On
// failure the folder is where it was, untouched, and the error is the system's reason.
[[nodiscard]] std::expected<RenamedAside, std::string> rename_aside(
    const std::filesystem::path& folder, const std::string& name,
    const RenamePath& rename = rename_while_held);

// Takes over a hidden folder of the deployments root that no live removal owns: what a removal
// that was killed, closed or failed left. Nothing when a live removal owns it, or when its
// ownership cannot be told.
[[nodiscard]] std::expected<RenamedAside, std::string> take_abandoned_removal(
    const std::filesystem::path& folder, const std::string& name);

}  // namespace launcher
