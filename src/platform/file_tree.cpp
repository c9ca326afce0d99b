/*
 * Makes and removes whole folder paths by recursing over the one-level steps entry_kind,
 * list_folder, make_folder and remove_entry, handing back the first error met.
 */
#include "platform/file_tree.hpp"

namespace launcher {

std::error_code make_folders(const std::filesystem::path& folder) {
  auto kind = entry_kind(folder);
  if (!kind)
    return kind.error();
  if (*kind == EntryKind::Folder)
    return {};
  // Top down from the first missing folder: one walk up, then one make per level.
  if (const auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
    if (const auto error = make_folders(parent))
      return error;
  }
  // A folder that appeared since the check is no failure: make_folder then answers false, not an
  // error.
  auto made = make_folder(folder);
  return made ? std::error_code() : made.error();
}

std::error_code remove_folder_tree(const std::filesystem::path& path) {
  const auto kind = entry_kind(path);
  if (!kind)
    return kind.error();
  if (*kind == EntryKind::Folder) {
    auto entries = list_folder(path);
    if (!entries)
      return entries.error();
    for (const auto& entry : *entries) {
      const auto error = entry.kind == EntryKind::Folder ? remove_folder_tree(entry.path)
                                                         : remove_entry(entry.path);
      if (error)
        return error;
    }
  }
  // A folder is empty by now; a missing path lands here too, and remove_entry reports no error for
  // it.
  return remove_entry(path);
}

}  // namespace launcher
