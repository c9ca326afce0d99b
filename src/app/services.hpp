#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/launcher_settings.hpp"
#include "bridge/app_handle.hpp"
#include "net/http_client.hpp"

namespace launcher {

// The shared services of the back end, created once at start-up before the window exists and
// alive until the process ends. Command bodies capture the ones they name.
struct Services {
  LauncherSettings settings;
  AppHandle* app = nullptr;
  // The one HTTP client of the back end; every server request goes through it.
  std::shared_ptr<net::HttpClient> http;
};

// Fails with a description when a service cannot be created (start-up then ends with a fatal error).
std::expected<std::unique_ptr<Services>, std::string> make_services(LauncherSettings settings,
                                                                    AppHandle& app);

}  // namespace launcher
