/*
 * Builds the `dir_exists` bridge command, which answers within the call with the result of
 * dir_exists() as JSON; unreadable arguments give a failure text instead.
 */
#include "commands/dir_exists_command.hpp"

#include "bridge/arg_reader.hpp"
#include "deployments/dir_exists.hpp"

namespace launcher {

CommandSpec dir_exists_command() {
  return {"dir_exists", ImmediateBody([](const Json& args) -> CommandResult {
            auto parsed = read_args<StringArg>("dir_exists", args, {"path"});
            if (!parsed)
              return command_failure(parsed.error());
            const auto& [path] = *parsed;
            return Json(dir_exists(path));
          })};
}

}  // namespace launcher
