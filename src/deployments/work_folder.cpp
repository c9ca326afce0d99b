#include "deployments/work_folder.hpp"

#include <utility>
#include <vector>

#include "core/temporary_path.hpp"
#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::expected<WorkFolder, std::string> WorkFolder::create(const fs::path& parent,
                                                          std::string_view prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = parent / path_from_utf8(std::string(prefix) + random_alphanumerics(6));
    auto owned = OwnerLock::create_folder(candidate);
    if (owned)
      return WorkFolder(std::move(*owned), std::move(candidate));
    // Drawn again when the name is taken, or when a sweep took the new folder for a leftover and
    // removed it before it was locked.
    const auto reason = owned.error().reason;
    if (reason != OwnerLockFailure::Exists && reason != OwnerLockFailure::Missing)
      return std::unexpected(owned.error().text);
  }
  return std::unexpected(std::string("every name drawn was taken"));
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : lock_(std::move(other.lock_)), folder_(std::exchange(other.folder_, {})) {}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
  if (this != &other) {
    remove_now();
    folder_ = std::exchange(other.folder_, {});
    lock_ = std::move(other.lock_);  // the old lock goes after its folder
  }
  return *this;
}

WorkFolder::~WorkFolder() {
  remove_now();
}

void WorkFolder::remove_now() {
  if (folder_.empty())
    return;
  (void)remove_folder_tree(folder_);
  folder_.clear();
}

std::error_code WorkFolder::move_to(const fs::path& target) {
  const auto error = move_entry(folder_, target);
  if (!error)
    folder_.clear();
  return error;
}

bool remove_if_abandoned(const fs::path& folder) {
  auto owned = OwnerLock::take_folder(folder);
  if (!owned || !owned->is_locked())
    return false;
  return !remove_folder_tree(folder);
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
