#pragma once

#include <filesystem>

#include "update/package_installer.hpp"

namespace launcher {

// How the launcher was installed: for the current user (no elevation, under the user's profile)
// or for the machine (by an administrator). An update installs the same way, so that it replaces
// the installed launcher rather than adding a second one beside it.
enum class InstallScope { PerUser, PerMachine };

// The scope of a launcher run from `executable`: per user when the program lies inside the user's
// profile folder `user_profile` (a per-user package installs under %LOCALAPPDATA%\Programs), per
// machine otherwise (Program Files, or a folder an administrator chose). Components compare
// without regard to ASCII case, as Windows names them.
InstallScope install_scope_of(const std::filesystem::path& executable,
                              const std::filesystem::path& user_profile);

// Installs a package that carries the launcher as a Windows Installer package: the one ".msi"
// entry of the ZIP archive (at any depth) is taken out into a new folder of the temporary folder
// and the program `msiexec` is started on it with its window hidden and the arguments "/i", the
// package's path, "/passive" (a progress bar, no questions), "/promptrestart", the installation
// context (per user "ALLUSERS=2" "MSIINSTALLPERUSER=1", which needs no elevation; per machine
// "ALLUSERS=1") and "OPEN_AFTER_INSTALL=1", on which the package starts the installed launcher
// when it is done. The launcher is then to end, so that the Windows Installer can replace it.
//
// The extracted package is left in place once msiexec has started, because msiexec reads it after
// the launcher has ended; on every failure it is removed. A package with no ".msi" entry, with
// more than one, or with one whose name would leave the folder is refused before anything starts.
class MsiexecInstaller final : public PackageInstaller {
 public:
  MsiexecInstaller(std::filesystem::path msiexec, InstallScope scope)
      : msiexec_(std::move(msiexec)), scope_(scope) {}

  [[nodiscard]] std::expected<void, std::string> install(
      const std::filesystem::path& package) override;

 private:
  std::filesystem::path msiexec_;
  InstallScope scope_;
};

}  // namespace launcher
