#include "app/command_registry.hpp"

#include "commands/dir_exists_command.hpp"

namespace launcher {

std::vector<CommandSpec> build_command_table(Services& services) {
  (void)services;
  std::vector<CommandSpec> table;
  table.push_back(dir_exists_command());
  return table;
}

}  // namespace launcher
