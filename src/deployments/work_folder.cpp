/*
 * Creates, publishes and cleans up download work folders, using an owner lock to tell one in use
 * from a leftover. create() pairs the lock with the folder's removal, move_to() ends that removal
 * once the folder is in place, and the sweep deletes only folders whose lock it can take itself.
 */
#include "deployments/work_folder.hpp"

#include <vector>

#include "core/utf8_path.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::expected<WorkFolder, std::string> WorkFolder::create(const fs::path& parent,
                                                          std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = parent / path_from_utf8(std::string(prefix) + random_alphanumerics(6));
    auto owned = OwnerLock::create_folder(candidate);
    if (owned)
      return WorkFolder(std::move(*owned), TemporaryPath(std::move(candidate)));
    // Drawn again when the name is taken, or when a sweep took the new folder for a leftover and
    // removed it before it was locked.
    const auto reason = owned.error().reason;
    if (reason != OwnerLockFailure::Exists && reason != OwnerLockFailure::Missing)
      return std::unexpected(owned.error().text);
  }
  return std::unexpected(std::string("every name drawn was taken"));
}

std::error_code WorkFolder::move_to(const fs::path& target) {
  std::error_code error;
  fs::rename(folder_.path(), target, error);
  // Given up only after a successful rename: on failure the folder is still removed when this
  // object goes.
  if (!error)
    (void)folder_.release();
  return error;
}

bool remove_if_abandoned(const fs::path& folder) {
  auto owned = OwnerLock::take_folder(folder);
  // Taking ownership can succeed without a lock being held; that proves nothing about other
  // owners, so the folder stays. `owned` lives until the return, covering the removal.
  if (!owned || !owned->is_locked())
    return false;
  std::error_code error;
  fs::remove_all(folder, error);
  return !error;
}

void sweep_abandoned_work_folders(const fs::path& parent,
                                  const std::function<bool(std::string_view)>& is_work_folder) {
  // Names are gathered before anything is deleted, since removing entries during the iteration
  // could affect what it visits. A listing error ends the search, but folders already found are
  // still tried.
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (is_work_folder(utf8_of(it->path().filename())))
      found.push_back(it->path());
  }
  for (const auto& folder : found)
    (void)remove_if_abandoned(folder);
}

}  // namespace launcher
