#pragma once

#include <filesystem>
#include <string>

#include "clear_deployments/tree_removal.hpp"

namespace launcher {

// A deployment folder that still holds a BACKUP folder: a deletion of it did not end (the
// launcher was killed while it ran, or its removal failed part-way), so PACK may lack files.
bool holds_backup(const std::filesystem::path& folder);

// Removes the BACKUP folder of `folder` that an interrupted deletion left, reporting it as lines.
void remove_leftover_backup(const std::filesystem::path& folder, const RemoveItem& remove_item);

// For such a deployment that is kept after all: puts the copies of BACKUP back into PACK, then
// removes BACKUP, reporting each step as a line. BACKUP stays when a copy fails, for a later run.
void restore_pack_from_backup(const std::filesystem::path& folder, const std::string& name,
                              const RemoveItem& remove_item = remove_item_from_disk);

}  // namespace launcher
