/*
 * Repairs a kept deployment that still has a BACKUP folder: its files are copied back into PACK
 * first, and BACKUP is removed only when copy_exes reports no error.
 */
#include "clear_deployments/interrupted_deletion.hpp"

#include <fmt/format.h>

#include <system_error>

#include "clear_deployments/copy_exes.hpp"
#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

void remove_leftover_backup(const fs::path& folder, const RemoveItem& remove_item) {
  const fs::path backup = folder / kBackupFolder;
  print_line("Le dossier BACKUP existe, on le supprime");
  // A failure is only reported: what is left of BACKUP makes holds_backup true again on a later
  // run.
  if (const auto failed = remove_tree(backup, remove_item)) {
    print_line(fmt::format("Erreur lors de la suppression du dossier BACKUP {}, {}",
                           utf8_of(backup),
                           "Erreur lors de la suppression du dossier BACKUP: " + failed.message()));
  } else {
    print_line("Dossier BACKUP supprimé");
  }
}

}  // namespace

bool holds_backup(const fs::path& folder) {
  std::error_code error;
  // A link named BACKUP does not count, because symlink_status does not follow it.
  return fs::is_directory(fs::symlink_status(folder / kBackupFolder, error));
}

void restore_pack_from_backup(const fs::path& folder, const std::string& name,
                              const RemoveItem& remove_item) {
  const fs::path backup = folder / kBackupFolder;
  const fs::path pack = folder / kPackFolder;
  print_line("Restauration de PACK depuis BACKUP : " + name);
  std::error_code error;
  // The result is not checked: an existing PACK is fine, and without one any copy below fails,
  // which keeps BACKUP.
  fs::create_directory(pack, error);  // the removal may have reached PACK itself
  if (!copy_exes(backup, pack))
    return;

  remove_leftover_backup(folder, remove_item);
}

}  // namespace launcher
