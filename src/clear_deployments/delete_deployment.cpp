/*
 * Takes one deployment out of its place with a single rename and passes the hidden folder on for
 * removal.
 */
#include "clear_deployments/delete_deployment.hpp"

#include "core/console.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::expected<void, std::string> delete_deployment(const fs::path& folder, const std::string& name,
                                                   const RemoveBehind& remove_behind,
                                                   const RenamePath& rename) {
  print_line("Deleting deployment : " + name);
  auto aside = rename_aside(folder, name, rename);
  if (!aside)
    return std::unexpected(std::move(aside.error()));
  print_line("SUPPRIMÉ : " + name);
  // The owner lock moves along with the folder, so the receiver decides how long it is held.
  remove_behind(std::move(*aside));
  return {};
}

}  // namespace launcher
