#pragma once

#include <expected>
#include <memory>
#include <string>

#include "app/launcher_settings.hpp"
#include "clear_deployments/background_removals.hpp"
#include "core/event_sink.hpp"
#include "deployments/downloads_in_progress.hpp"
#include "net/http_client.hpp"
#include "ports/auth_provider_port/auth_provider_port.hpp"
#include "ports/secure_session_store/locked_secure_store.hpp"

namespace launcher {

// The shared services of the back end, created once at start-up before the window exists and
// alive until the process ends. Command bodies capture the ones they name.
struct Services {
  LauncherSettings settings;
  // Where the commands send their events for the page.
  EventSink* events = nullptr;
  // The one HTTP client of the back end; every server request goes through it.
  std::shared_ptr<HttpClient> http;
  // The credential vault store inside its reader-writer lock, and the server sign-in client.
  std::shared_ptr<LockedSecureStore> secure_store;
  std::shared_ptr<AuthProviderPort> auth_provider;
  // The running downloads, which the page may cancel.
  std::shared_ptr<DownloadsInProgress> downloads = std::make_shared<DownloadsInProgress>();
  // The removal of the deployments that clean-ups took out of their place, behind their answers.
  std::shared_ptr<BackgroundRemovals> removals = std::make_shared<BackgroundRemovals>();
};

// Fails with a description when a service cannot be created (start-up then ends with a fatal
// error).
[[nodiscard]] std::expected<std::unique_ptr<Services>, std::string> make_services(
    LauncherSettings settings, EventSink& events);

}  // namespace launcher
