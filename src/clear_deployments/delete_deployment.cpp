#include "clear_deployments/delete_deployment.hpp"

#include <fmt/format.h>

#include <system_error>

#include "clear_deployments/copy_exes.hpp"
#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::expected<void, std::string> delete_deployment(const fs::path& folder, const std::string& name,
                                                   const RemoveItem& remove_item) {
  print_line("Deleting deployment : " + name);
  const fs::path backup = folder / kBackupFolder;
  const fs::path pack = folder / kPackFolder;

  std::error_code error;
  if (fs::exists(fs::symlink_status(backup, error))) {
    // Left there by an earlier deletion that failed.
    print_line("Le dossier BACKUP existe, on le supprime");
    if (const auto failed = remove_tree(backup, remove_item)) {
      print_line(
          fmt::format("Erreur lors de la suppression du dossier BACKUP {}, {}", utf8_of(backup),
                      "Erreur lors de la suppression du dossier BACKUP: " + failed.message()));
    } else {
      print_line("Dossier BACKUP supprimé");
    }
  }

  if (!fs::create_directory(backup, error) || error) {
    print_line(fmt::format("Erreur lors de la création du dossier BACKUP {}, {}", utf8_of(backup),
                           "Erreur lors de la création du dossier BACKUP"));
  }
  copy_exes(pack, backup);

  if (const auto failed = remove_tree(folder, remove_item, kBackupFolder)) {
    print_line(fmt::format(
        "{} Erreur lors de la suppression du dossier des exes {}. On revert les changements", name,
        failed.message()));
    copy_exes(backup, pack);
    return std::unexpected("Erreur lors de la suppression du dossier des exes");
  }
  print_line("SUPPRIMÉ : " + name);
  return {};
}

}  // namespace launcher
