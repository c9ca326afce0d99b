#pragma once

#include <filesystem>
#include <string>

#include "update/package_installer.hpp"

namespace launcher {

// Installs a package that carries the launcher as a plain executable: the file named
// `entry_name` (at any depth of the ZIP archive) is taken out and put in place of `target` by an
// atomic rename, so that a failure at any point leaves the old program whole.
class ExecutableSwapInstaller final : public PackageInstaller {
 public:
  ExecutableSwapInstaller(std::filesystem::path target, std::string entry_name)
      : target_(std::move(target)), entry_name_(std::move(entry_name)) {}

  [[nodiscard]] std::expected<void, std::string> install(
      const std::filesystem::path& package) override;

 private:
  std::filesystem::path target_;
  std::string entry_name_;
};

}  // namespace launcher
