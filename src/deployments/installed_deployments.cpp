#include "deployments/installed_deployments.hpp"

#include <algorithm>
#include <system_error>

#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/removals_in_progress.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::vector<fs::path> installed_deployments(const fs::path& root, const fs::path& except) {
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator listing(root, error);
  if (error)
    return folders;
  const fs::path excluded = except.lexically_normal();
  for (const auto& item : listing) {
    const fs::path& folder = item.path();
    const std::string name = utf8_of(folder.filename());
    std::error_code status_error;
    if (name.empty() || name.starts_with('.') || is_staging_folder_name(name) ||
        !item.is_directory(status_error) || item.is_symlink(status_error) ||
        folder.lexically_normal() == excluded) {
      continue;
    }
    if (fs::exists(folder / path_from_utf8(kBackupFolder), status_error))
      continue;
    if (use_unless_being_removed(folder, [] {}))
      folders.push_back(folder);
  }
  std::ranges::sort(folders);
  return folders;
}

}  // namespace launcher
