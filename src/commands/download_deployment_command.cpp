#include "commands/download_deployment_command.hpp"

#include "bridge/arg_reader.hpp"

namespace launcher {

CommandSpec download_deployment_command(std::shared_ptr<net::HttpClient> http, AppHandle& app,
                                        DownloadSettings settings) {
  return {"download_deployment",
          TaskBody([http = std::move(http), &app,
                    settings = std::move(settings)](Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<StringArg, StringArg>("download_deployment", args, {"name", "path"});
            if (!parsed)
              co_return command_failure(parsed.error());
            auto& [name, url] = *parsed;
            auto installed =
                co_await download_deployment(*http, app, settings, std::move(name), std::move(url));
            if (!installed)
              co_return command_failure(std::move(installed.error()));
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
