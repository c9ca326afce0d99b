#include "app/update_installer.hpp"

#include "core/try.hpp"
#include "platform/process.hpp"
#include "update/msiexec_installer.hpp"

namespace launcher {

std::expected<std::shared_ptr<PackageInstaller>, std::string> make_update_installer() {
  auto msiexec = TRY(system_program("msiexec.exe"));
  return std::make_shared<MsiexecInstaller>(std::move(msiexec));
}

}  // namespace launcher
