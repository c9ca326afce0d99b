#include "commands/clear_local_deployments_command.hpp"

#include <asio/this_coro.hpp>

#include <utility>

#include "bridge/arg_reader.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "runtime/resume_from_callback.hpp"

namespace launcher {

namespace {

// Suspends the task until the run has ended. The run's own threads decide on the folders and take
// the expired ones out of their place, so no worker of the shared runtime is held meanwhile; their
// removal goes on behind the answer, on this runtime.
asio::awaitable<void> run_cleanup_task(std::filesystem::path root, std::int64_t ttl_minutes,
                                       std::shared_ptr<BackgroundRemovals> removals) {
  const auto executor = co_await asio::this_coro::executor;
  RemoveBehind remove_behind = [removals, executor](RenamedAside folder) {
    removals->remove(executor, std::move(folder));
  };
  co_await resume_from_callback<void()>([&](auto resume) {
    start_cleanup(root, ttl_minutes, std::move(remove_behind), std::move(resume));
  });
}

}  // namespace

CommandSpec clear_local_deployments_command(std::filesystem::path deployments_root,
                                            std::shared_ptr<BackgroundRemovals> removals) {
  return {"clear_local_deployments",
          TaskBody([deployments_root = std::move(deployments_root),
                    removals = std::move(removals)](Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<Int64Arg>("clear_local_deployments", args, {"deploymentsTtlInMinutes"});
            if (!parsed)
              co_return command_failure(parsed.error());
            co_await run_cleanup_task(deployments_root, std::get<0>(*parsed), removals);
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
