#pragma once

#include <vector>

#include "app/services.hpp"
#include "bridge/command_table.hpp"

namespace launcher {

// The commands the page may call, each bound to the services it names.
std::vector<CommandSpec> build_command_table(Services& services);

}  // namespace launcher
