/*
 * Starts the launcher's update check on Linux, or returns without a word when no endpoint is
 * configured or the running program's path is unknown. Settings and build constants are gathered
 * into one description of the check. It is passed on with a GTK prompt tied to the main loop, an
 * installer bound to the executable's path, and a callback that ends the process with code 0.
 */
#include "shell/self_update.hpp"

#include "launcher/build_config.hpp"
#include "platform/self_executable.hpp"
#include "shell/gtk/gtk_update_prompt.hpp"
#include "update/executable_swap_installer.hpp"
#include "update/update_check.hpp"

namespace launcher::shell {

void start_self_update_check(asio::any_io_executor executor, std::shared_ptr<net::HttpClient> http,
                             MainLoop& main_loop, const LauncherSettings& settings) {
  if (settings.update_endpoint.empty())
    return;
  // Without its own path the launcher could not be replaced, so there is nothing to offer.
  const auto executable = platform::running_executable();
  if (!executable)
    return;

  update::UpdateCheckSettings check{
      .endpoint = settings.update_endpoint,
      .public_key = settings.update_public_key,
      .product_name = std::string(build_config::kProductName),
      .current_version = std::string(build_config::kVersion),
      .target = std::string(platform::update_target()),
  };
  // `executable` was tested above, so dereferencing it for the installer is valid here.
  update::start_update_check(std::move(executor), std::move(check), std::move(http),
                             std::make_shared<GtkUpdatePrompt>(main_loop),
                             std::make_shared<update::ExecutableSwapInstaller>(
                                 *executable, std::string(platform::update_package_entry_name())),
                             [] { platform::end_process_now(0); });
}

}  // namespace launcher::shell
