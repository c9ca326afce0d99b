#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/launcher_settings.hpp"
#include "bridge/app_handle.hpp"

namespace launcher {

// The shared services of the back end, created once at start-up before the window exists and
// alive until the process ends. Command bodies capture the ones they name.
struct Services {
  LauncherSettings settings;
  AppHandle* app = nullptr;
};

// Fails with a description when a service cannot be created (start-up then ends with a fatal error).
std::expected<std::unique_ptr<Services>, std::string> make_services(LauncherSettings settings,
                                                                    AppHandle& app);

}  // namespace launcher
