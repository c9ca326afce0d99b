#include "commands/clear_local_deployments_command.hpp"

#include <utility>

#include "bridge/arg_reader.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "runtime/resume_from_callback.hpp"

namespace launcher {

namespace {

// Suspends the task until the run has ended. The run's own threads do the work and the waiting,
// so no worker of the shared runtime is held while deployments are deleted.
asio::awaitable<void> run_cleanup_task(std::filesystem::path root, std::int64_t ttl_minutes) {
  co_await resume_from_callback<void()>(
      [&](auto resume) { start_cleanup(root, ttl_minutes, std::move(resume)); });
}

}  // namespace

CommandSpec clear_local_deployments_command(std::filesystem::path deployments_root) {
  return {"clear_local_deployments", TaskBody([deployments_root = std::move(deployments_root)](
                                                  Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<Int64Arg>("clear_local_deployments", args, {"deploymentsTtlInMinutes"});
            if (!parsed)
              co_return command_failure(parsed.error());
            co_await run_cleanup_task(deployments_root, std::get<0>(*parsed));
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
