#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Installs a downloaded release package (a ZIP archive) whose signature has been checked.
class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  [[nodiscard]] virtual std::expected<void, std::string> install(
      const std::filesystem::path& package) = 0;
};

}  // namespace launcher
