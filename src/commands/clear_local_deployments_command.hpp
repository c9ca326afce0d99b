#pragma once

#include <filesystem>
#include <memory>

#include "bridge/command_table.hpp"
#include "clear_deployments/background_removals.hpp"

namespace launcher {

// `deployments_root`: the folder that holds the deployment folders. The call answers once every
// expired deployment is out of its place (or kept whole); `removals` removes them behind it.
CommandSpec clear_local_deployments_command(std::filesystem::path deployments_root,
                                            std::shared_ptr<BackgroundRemovals> removals);

}  // namespace launcher
