#pragma once

#include <memory>

#include "bridge/command_table.hpp"
#include "core/event_sink.hpp"
#include "deployments/download_deployment.hpp"
#include "deployments/downloads_in_progress.hpp"
#include "net/http_client.hpp"

namespace launcher {

// download_deployment {name, path} → null, or a failure text; its progress goes to `events`. The
// download is listed in `downloads` while it runs, so that cancel_download can end it.
CommandSpec download_deployment_command(std::shared_ptr<HttpClient> http, EventSink& events,
                                        DownloadSettings settings,
                                        std::shared_ptr<DownloadsInProgress> downloads);

// cancel_download {deploymentName} → true when a download of that name was running and is now
// ending (its call answers "Download cancelled"), false otherwise.
CommandSpec cancel_download_command(std::shared_ptr<DownloadsInProgress> downloads);

}  // namespace launcher
