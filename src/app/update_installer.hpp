#pragma once

#include <expected>
#include <memory>
#include <string>

#include "update/package_installer.hpp"

namespace launcher {

// How this platform's launcher installs a checked release package: on Linux its executable is
// swapped for the package's (update_installer_linux.cpp), on Windows the package's Windows
// Installer package goes to msiexec (update_installer_windows.cpp). The error says why none can
// be made; then no update is offered.
[[nodiscard]] std::expected<std::shared_ptr<PackageInstaller>, std::string> make_update_installer();

}  // namespace launcher
