#pragma once

#include "bridge/command_table.hpp"

namespace launcher {

CommandSpec clear_local_deployments_command();

}  // namespace launcher
