#include "clear_deployments/delete_deployment.hpp"

#include <fmt/format.h>

#include <system_error>

#include "clear_deployments/copy_exes.hpp"
#include "clear_deployments/interrupted_deletion.hpp"
#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {
constexpr const char* kBackupNotCreated = "Erreur lors de la création du dossier BACKUP";
}  // namespace

std::expected<void, std::string> delete_deployment(const fs::path& folder, const std::string& name,
                                                   const RemoveItem& remove_item) {
  print_line("Deleting deployment : " + name);
  const fs::path backup = folder / kBackupFolder;
  const fs::path pack = folder / kPackFolder;

  std::error_code error;
  if (fs::exists(fs::symlink_status(backup, error))) {
    // Left there by an earlier deletion that failed.
    remove_leftover_backup(folder, remove_item);
  }

  // Without a complete safety copy a removal that fails part-way could not be reverted: the
  // deployment is then kept whole for a later run (a full disk, for one, may have room by then).
  if (!fs::create_directory(backup, error) || error) {
    print_line(fmt::format("Erreur lors de la création du dossier BACKUP {}, {}", utf8_of(backup),
                           kBackupNotCreated));
    return std::unexpected(kBackupNotCreated);
  }
  // A copy that fails has said so in its own line, which is also the reason the deployment stays.
  if (auto copied = copy_exes(pack, backup); !copied) {
    (void)remove_tree(backup, remove_item);
    return std::unexpected(std::move(copied.error()));
  }

  if (const auto failed = remove_tree(folder, remove_item, kBackupFolder)) {
    print_line(fmt::format(
        "{} Erreur lors de la suppression du dossier des exes {}. On revert les changements", name,
        failed.message()));
    (void)copy_exes(backup, pack);
    return std::unexpected("Erreur lors de la suppression du dossier des exes");
  }
  print_line("SUPPRIMÉ : " + name);
  return {};
}

}  // namespace launcher
