#pragma once

#include <string>

#include "bridge/command_table.hpp"

namespace launcher {

// `deployments_root`: the text of the folder that holds the deployment folders, with its trailing
// separator.
CommandSpec launch_app_command(std::string deployments_root);

}  // namespace launcher
