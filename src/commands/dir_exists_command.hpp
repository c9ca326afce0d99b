/*
 * Declares the factory for the immediate `dir_exists` command, which takes {path}.
 */
#pragma once

#include "bridge/command_table.hpp"

namespace launcher {

CommandSpec dir_exists_command();

}  // namespace launcher
