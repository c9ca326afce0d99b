#pragma once

#include "bridge/command_table.hpp"

namespace launcher {

CommandSpec launch_app_command();

}  // namespace launcher
