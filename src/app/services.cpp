#include "app/services.hpp"

namespace launcher {

std::expected<std::unique_ptr<Services>, std::string> make_services(LauncherSettings settings,
                                                                    AppHandle& app) {
  auto services = std::make_unique<Services>();
  services->settings = std::move(settings);
  services->app = &app;
  services->http = std::make_shared<net::HttpClient>();
  return services;
}

}  // namespace launcher
