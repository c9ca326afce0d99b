#pragma once

#include <memory>

#include "bridge/app_handle.hpp"
#include "bridge/command_table.hpp"
#include "deployments/download_deployment.hpp"
#include "net/http_client.hpp"

namespace launcher {

CommandSpec download_deployment_command(std::shared_ptr<net::HttpClient> http, AppHandle& app,
                                        DownloadSettings settings);

}  // namespace launcher
