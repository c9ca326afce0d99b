/*
 * Moves a deployment folder to a hidden name beside it, or takes over such a folder that an
 * earlier removal left. Both ways end in a RenamedAside, whose lock keeps other sweeps off while
 * the removal runs.
 */
#include "clear_deployments/rename_aside.hpp"

#include "core/temporary_path.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::error_code rename_while_held(const fs::path& from, const fs::path& to) {
  return retry_while_held(utf8_of(from), [&] { return move_entry(from, to); }, kRenameAsideRetry);
}

std::expected<RenamedAside, std::string> rename_aside(const fs::path& folder,
                                                      const std::string& name,
                                                      const RenamePath& rename) {
  const std::string prefix = removal_folder_prefix(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path hidden = folder.parent_path() / path_from_utf8(prefix + random_alphanumerics(6));
    // Drawn again when taken: a rename may replace an empty folder of that name.
    std::error_code error;
    if (fs::exists(fs::symlink_status(hidden, error)))
      continue;
    // A refused rename ends the loop at once; only a name already taken leads to another draw.
    if (const auto refused = rename(folder, hidden))
      return std::unexpected(refused.message());
    // Nobody else can have it yet: the clean-up lock keeps other runs' sweeps out until then.
    auto owner = OwnerLock::take_folder(hidden);
    // The folder has already left its place, so a lock that cannot be taken is not an error here:
    // the removal goes on with an empty OwnerLock.
    return RenamedAside{.folder = std::move(hidden),
                        .name = name,
                        .owner = owner ? std::move(*owner) : OwnerLock()};
  }
  return std::unexpected(std::string("every hidden name drawn was taken"));
}

std::expected<RenamedAside, std::string> take_abandoned_removal(const fs::path& folder,
                                                                const std::string& name) {
  auto owner = OwnerLock::take_folder(folder);
  if (!owner)
    return std::unexpected(std::move(owner.error().text));
  // take_folder can succeed without a real lock; the folder is then left alone, since a live
  // removal might own it.
  if (!owner->is_locked())
    return std::unexpected(std::string("its owner cannot be told on this file system"));
  return RenamedAside{.folder = folder, .name = name, .owner = std::move(*owner)};
}

}  // namespace launcher
