#pragma once

#include <filesystem>

#include "bridge/command_table.hpp"

namespace launcher {

// `deployments_root`: the folder that holds the deployment folders.
CommandSpec clear_local_deployments_command(std::filesystem::path deployments_root);

}  // namespace launcher
