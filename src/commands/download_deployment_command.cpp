/*
 * Builds the pair of commands that run and cancel a download. The first lists the download by
 * name, awaits download_deployment() with the token of that listing and sends progress to the
 * event sink; the second passes a name to cancel() and answers with its result. They meet through
 * the DownloadsInProgress object, so both factories must be given the same one.
 */
#include "commands/download_deployment_command.hpp"

#include "bridge/arg_reader.hpp"

namespace launcher {

CommandSpec download_deployment_command(std::shared_ptr<HttpClient> http, EventSink& events,
                                        DownloadSettings settings,
                                        std::shared_ptr<DownloadsInProgress> downloads) {
  // `events` is captured by reference, so the sink must outlive this command and its running
  // tasks.
  return {"download_deployment",
          TaskBody([http = std::move(http), &events, settings = std::move(settings),
                    downloads = std::move(downloads)](Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<StringArg, StringArg>("download_deployment", args, {"name", "path"});
            if (!parsed)
              co_return command_failure(parsed.error());
            // The argument sent as `path` is used as the download's URL.
            auto& [name, url] = *parsed;
            // Each step of the progress reaches the page as a `progress` event.
            auto to_page = [&events](const Progress& progress) {
              return events.emit(kProgressEvent, progress.to_json());
            };
            // Added before `name` is moved from below, and held in the coroutine frame so that it
            // lasts for the whole co_await.
            const auto registration = downloads->add(name);
            auto installed =
                co_await download_deployment(*http, settings, std::move(name), std::move(url),
                                             std::move(to_page), registration.token());
            if (!installed)
              co_return command_failure(std::move(installed.error()));
            co_return Json(nullptr);
          })};
}

CommandSpec cancel_download_command(std::shared_ptr<DownloadsInProgress> downloads) {
  return {"cancel_download",
          TaskBody([downloads = std::move(downloads)](Json args) -> asio::awaitable<CommandResult> {
            auto parsed = read_args<StringArg>("cancel_download", args, {"deploymentName"});
            if (!parsed)
              co_return command_failure(parsed.error());
            const auto& [name] = *parsed;
            co_return Json(downloads->cancel(name));
          })};
}

}  // namespace launcher
