#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "clear_deployments/tree_removal.hpp"

namespace launcher {

// Deletes a deployment folder with everything in it. The files of its PACK folder that have an
// extension are first copied into BACKUP inside the folder; when the removal fails part-way (a
// running module holds its executable), those copies are put back into PACK so that the modules
// stay startable. BACKUP is removed last, so the copies outlive a failure anywhere else. When
// BACKUP cannot be made whole (no space, no inodes), nothing is removed: the deployment stays for
// a later run. Every step is reported as a line; the error is the text for the "NON SUPPRIMÉ"
// line: for a copy into BACKUP that failed, that copy's own line.
[[nodiscard]] std::expected<void, std::string> delete_deployment(
    const std::filesystem::path& folder, const std::string& name,
    const RemoveItem& remove_item = remove_item_from_disk);

}  // namespace launcher
