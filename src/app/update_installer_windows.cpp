#include "app/update_installer.hpp"

#include "core/try.hpp"
#include "platform/process.hpp"
#include "platform/self_executable.hpp"
#include "platform/user_profile.hpp"
#include "update/msiexec_installer.hpp"

namespace launcher {

std::expected<std::shared_ptr<PackageInstaller>, std::string> make_update_installer() {
  auto msiexec = TRY(system_program("msiexec.exe"));
  // The update installs as this launcher was installed: per user without elevation when it runs
  // from the user's profile, per machine otherwise.
  const auto executable = TRY(running_executable());
  const auto profile = TRY(user_profile_folder());
  return std::make_shared<MsiexecInstaller>(std::move(msiexec),
                                            install_scope_of(executable, profile));
}

}  // namespace launcher
