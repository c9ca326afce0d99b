#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "clear_deployments/rename_aside.hpp"

namespace launcher {

// Where a deployment taken out of its place goes to be removed: a clean-up hands it to the
// process's background removals (clear_deployments/background_removals.hpp).
using RemoveBehind = std::function<void(RenamedAside)>;

// Deletes an expired deployment whole or not at all: the folder leaves its place in one rename
// (rename_aside), so that it is gone for every listing, dir_exists and launch at once, and is
// handed to `remove_behind`. When the rename is refused (on Windows while a file inside is open,
// as a running module's executable or a scanner holds it, beyond a short retry), the deployment
// stays whole where it was, LAUNCH included, for a later run. Writes "Deleting deployment : {}",
// then "SUPPRIMÉ : {}" once the folder is out of its place; the error is the system's reason.
[[nodiscard]] std::expected<void, std::string> delete_deployment(
    const std::filesystem::path& folder, const std::string& name, const RemoveBehind& remove_behind,
    const RenamePath& rename = rename_while_held);

}  // namespace launcher
