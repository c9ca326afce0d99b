#pragma once

#include <asio/any_io_executor.hpp>

#include <memory>

#include "app/launcher_settings.hpp"
#include "net/http_client.hpp"
#include "runtime/main_loop.hpp"

namespace launcher {

// Starts the self-update check in the background on `executor`, once the window exists. Nothing
// happens when no update endpoint is configured. The question is a dialog over the window; an
// accepted and installed update ends the process at once with status 0; every failure is silent.
void start_self_update_check(const asio::any_io_executor& executor,
                             std::shared_ptr<HttpClient> http, MainLoop& main_loop,
                             const LauncherSettings& settings);

}  // namespace launcher
