#include "deployments/work_folder.hpp"

#include <vector>

#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"
#include "platform/held_file_retry.hpp"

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

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    remove_now();
    lock_ = std::move(other.lock_);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

WorkFolder::~WorkFolder() {
  remove_now();
}

// Removed while the lock is still held; what cannot go is left to a later sweep. TemporaryPath
// makes no try of its own after this one: its std::filesystem walk cannot list a folder past 260
// characters on Windows, and a hold has been waited for already.
void WorkFolder::remove_now() {
  if (folder_.path().empty())
    return;
  (void)remove_tree(folder_.path());
  (void)folder_.release();
}

std::error_code WorkFolder::move_to(const fs::path& target) {
  const fs::path& from = folder_.path();
  const auto error =
      retry_while_held("renaming " + utf8_of(from) + " to " + utf8_of(target.filename()),
                       [&] { return move_entry(from, target); });
  if (!error)
    (void)folder_.release();
  return error;
}

std::error_code remove_tree(const fs::path& folder) {
  return retry_while_held("removing " + utf8_of(folder),
                          [&] { return remove_folder_tree(folder); });
}

bool remove_if_abandoned(const fs::path& folder) {
  auto owned = OwnerLock::take_folder(folder);
  if (!owned || !owned->is_locked())
    return false;
  return !remove_tree(folder);
}

void sweep_abandoned_work_folders(const fs::path& parent,
                                  const std::function<bool(std::string_view)>& is_work_folder) {
  const auto entries = list_folder(parent);
  if (!entries)
    return;
  for (const auto& entry : *entries) {
    if (is_work_folder(utf8_of(entry.path.filename())))
      (void)remove_if_abandoned(entry.path);
  }
}

}  // namespace launcher
