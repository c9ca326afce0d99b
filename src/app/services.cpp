/*
 * Assembles the shared services in dependency order: settings and HTTP client come first because
 * the sign-in provider is built from both.
 */
#include "app/services.hpp"

#include "core/try.hpp"
#include "platform/vault.hpp"
#include "ports/auth_provider_port/ornevaldis_server_auth_provider.hpp"
#include "ports/secure_session_store/keyring_store.hpp"

namespace launcher {

std::expected<std::unique_ptr<Services>, std::string> make_services(LauncherSettings settings,
                                                                    EventSink& events) {
  auto services = std::make_unique<Services>();
  // The parameter is moved from here, so later steps read services->settings instead.
  services->settings = std::move(settings);
  // Just the address is kept, so the sink must outlive the services.
  services->events = &events;
  // The sign-in client cannot work without it: start-up ends with a fatal line.
  services->http = TRY(HttpClient::create());
  services->secure_store =
      std::make_shared<LockedSecureStore>(std::make_unique<KeyRingStore>(make_system_vault()));
  services->auth_provider =
      std::make_shared<OrnevaldisServerAuthProvider>(services->settings.server_url, services->http);
  return services;
}

}  // namespace launcher
