/*
 * Builds the `launch_app` command, which packs four text arguments into a LaunchRequest and calls
 * launch_app() with the deployments root held by the command. It runs within the call rather than
 * as a task, and answers null on success or a text on failure.
 */
#include "commands/launch_app_command.hpp"

#include <utility>

#include "bridge/arg_reader.hpp"
#include "deployments/launch_app.hpp"

namespace launcher {

CommandSpec launch_app_command(std::string deployments_root) {
  return {"launch_app", ImmediateBody([deployments_root = std::move(deployments_root)](
                                          const Json& args) -> CommandResult {
            auto parsed = read_args<StringArg, StringArg, StringArg, StringArg>(
                "launch_app", args, {"executablePath", "username", "password", "deploymentName"});
            if (!parsed)
              return command_failure(parsed.error());
            // Bound by non-const reference so that the four strings can be moved into the request.
            auto& [executable_path, username, password, deployment_name] = *parsed;
            const LaunchRequest request{std::move(executable_path), std::move(username),
                                        std::move(password), std::move(deployment_name)};
            auto launched = launch_app(request, deployments_root);
            if (!launched)
              return command_failure(std::move(launched.error()));
            return Json(nullptr);
          })};
}

}  // namespace launcher
