#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/temporary_path.hpp"
#include "platform/owner_lock.hpp"

namespace launcher {

// A folder that a download works in, owned by it while it is in use: made under a fresh name,
// marked with an owner lock so that no sweep takes it for a leftover, and removed with everything
// in it when dropped, before the lock is let go.
class WorkFolder {
 public:
  // A new folder "<prefix><six random letters and digits>" in `parent`; a name already taken is
  // drawn again. The error is the operating system's description.
  [[nodiscard]] static std::expected<WorkFolder, std::string> create(
      const std::filesystem::path& parent, std::string_view prefix);

  WorkFolder(WorkFolder&& other) noexcept = default;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  const std::filesystem::path& path() const { return folder_.path(); }

  // Renames the folder to `target` and gives it up: it is no longer removed. A file inside that
  // another program holds for a moment is waited for (platform/held_file_retry.hpp).
  std::error_code move_to(const std::filesystem::path& target);

 private:
  WorkFolder(OwnerLock lock, TemporaryPath folder)
      : lock_(std::move(lock)), folder_(std::move(folder)) {}
  void remove_now();

  OwnerLock lock_;  // declared first: let go only after the folder is removed
  TemporaryPath folder_;
};

// Removes `folder` with everything in it, waiting for a file inside that another program holds for
// a moment. Nothing there is no error.
std::error_code remove_tree(const std::filesystem::path& folder);

// Removes the folders of `parent` whose name `is_work_folder` accepts and that no live process
// owns: what a killed download left behind. Folders that are owned, or whose ownership cannot be
// told, stay.
void sweep_abandoned_work_folders(const std::filesystem::path& parent,
                                  const std::function<bool(std::string_view)>& is_work_folder);

// Removes `folder` if no live process owns it. True when it was removed.
bool remove_if_abandoned(const std::filesystem::path& folder);

}  // namespace launcher
