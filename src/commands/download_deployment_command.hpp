#pragma once

#include <memory>

#include "bridge/command_table.hpp"
#include "core/event_sink.hpp"
#include "deployments/download_deployment.hpp"
#include "net/http_client.hpp"

namespace launcher {

// download_deployment {name, path} → null, or a failure text; its progress goes to `events`.
CommandSpec download_deployment_command(std::shared_ptr<HttpClient> http, EventSink& events,
                                        DownloadSettings settings);

}  // namespace launcher
