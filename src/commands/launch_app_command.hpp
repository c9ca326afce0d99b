#pragma once

#include <filesystem>

#include "bridge/command_table.hpp"

namespace launcher {

// `deployments_root`: the folder that holds the deployment folders.
CommandSpec launch_app_command(std::filesystem::path deployments_root);

}  // namespace launcher
