#pragma once

#include <filesystem>

#include "update/package_installer.hpp"

namespace launcher {

// Installs a package that carries the launcher as a Windows Installer package: the one ".msi"
// entry of the ZIP archive (at any depth) is taken out into a new folder of the temporary folder
// and the program `msiexec` is started on it with its window hidden and the arguments "/i", the
// package's path, "/passive" (a progress bar, no questions) and "/promptrestart". The launcher is
// then to end, so that the Windows Installer can replace it.
//
// The extracted package is left in place once msiexec has started, because msiexec reads it after
// the launcher has ended; on every failure it is removed. A package with no ".msi" entry, with
// more than one, or with one whose name would leave the folder is refused before anything starts.
class MsiexecInstaller final : public PackageInstaller {
 public:
  explicit MsiexecInstaller(std::filesystem::path msiexec) : msiexec_(std::move(msiexec)) {}

  std::expected<void, std::string> install(const std::filesystem::path& package) override;

 private:
  std::filesystem::path msiexec_;
};

}  // namespace launcher
