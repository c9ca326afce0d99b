#include "app/update_installer.hpp"

#include "core/try.hpp"
#include "platform/self_executable.hpp"
#include "update/executable_swap_installer.hpp"

namespace launcher {

std::expected<std::shared_ptr<PackageInstaller>, std::string> make_update_installer() {
  // Without its own path the launcher could not be replaced.
  auto executable = TRY(running_executable());
  return std::make_shared<ExecutableSwapInstaller>(std::move(executable),
                                                   std::string(update_package_entry_name()));
}

}  // namespace launcher
