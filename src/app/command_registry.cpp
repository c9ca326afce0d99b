/*
 * Builds the command list in one pass, handing each factory only the services it needs; commands
 * that must work together receive the same shared object.
 */
#include "app/command_registry.hpp"

#include "commands/authenticate_command.hpp"
#include "commands/clear_local_deployments_command.hpp"
#include "commands/dir_exists_command.hpp"
#include "commands/download_deployment_command.hpp"
#include "commands/find_user_credentials_command.hpp"
#include "commands/launch_app_command.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

std::vector<CommandSpec> build_command_table(Services& services) {
  std::vector<CommandSpec> table;
  table.push_back(authenticate_command(services.secure_store, services.auth_provider));
  table.push_back(find_user_credentials_command(services.secure_store));
  table.push_back(dir_exists_command());
  // The event sink is dereferenced here, so services.events must be set before the table is built.
  table.push_back(download_deployment_command(
      services.http, *services.events, {.deployments_root = services.settings.deployments_root},
      services.downloads));
  // Takes the same DownloadsInProgress as the download command above, which end_waits_for_close
  // also cancels through.
  table.push_back(cancel_download_command(services.downloads));
  table.push_back(launch_app_command(services.settings.deployments_root));
  table.push_back(clear_local_deployments_command(
      path_from_utf8(services.settings.deployments_root), services.removals));
  return table;
}

}  // namespace launcher
