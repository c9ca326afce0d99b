#pragma once

#include <filesystem>
#include <string>

#include "clear_deployments/tree_removal.hpp"

namespace launcher {

// A deployment folder that still holds a BACKUP folder: a deletion by an earlier version of the
// launcher, which removed deployments item by item with a safety copy of PACK's executables in
// BACKUP, did not end (it was killed, or the removal failed part-way), so PACK may lack files.
// Deletions now take the folder out of its place whole, and never leave one.
bool holds_backup(const std::filesystem::path& folder);

// For such a deployment that is kept: puts the copies of BACKUP back into PACK, then removes
// BACKUP, reporting each step as a line. BACKUP stays when a copy fails, for a later run. (An
// expired one goes whole, BACKUP included.)
void restore_pack_from_backup(const std::filesystem::path& folder, const std::string& name,
                              const RemoveItem& remove_item = remove_item_from_disk);

}  // namespace launcher
