#include "deployments/installed_deployments.hpp"

#include <algorithm>

#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/removals_in_progress.hpp"
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::vector<fs::path> installed_deployments(const fs::path& root, const fs::path& except) {
  std::vector<fs::path> folders;
  // The file tree's calls, which take long roots and names on Windows too; a link is never a
  // folder here, so a link to one is left out.
  const auto listing = list_folder(root);
  if (!listing)
    return folders;
  const fs::path excluded = except.lexically_normal();
  for (const auto& item : *listing) {
    const fs::path& folder = item.path;
    const std::string name = utf8_of(folder.filename());
    if (name.empty() || name.starts_with('.') || is_staging_folder_name(name) ||
        item.kind != EntryKind::Folder || folder.lexically_normal() == excluded) {
      continue;
    }
    if (const auto backup = entry_kind(folder / path_from_utf8(kBackupFolder));
        !backup || *backup != EntryKind::Missing) {
      continue;
    }
    if (use_unless_being_removed(folder, [] {}))
      folders.push_back(folder);
  }
  std::ranges::sort(folders);
  return folders;
}

}  // namespace launcher
