#include "commands/clear_local_deployments_command.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>

#include "bridge/arg_reader.hpp"
#include "clear_deployments/cleanup_run.hpp"

namespace launcher {

namespace {

// Suspends the task until the run has ended. The run's own threads do the work and the waiting,
// so no worker of the shared runtime is held while deployments are deleted.
auto async_cleanup(std::filesystem::path root, std::int64_t ttl_minutes) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [root = std::move(root), ttl_minutes](auto handler) {
        // The task resumes on its own executor, not on the thread that ended the run, and that
        // executor counts the run as outstanding work until then.
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::outstanding_work.tracked);
        auto pending = std::make_shared<decltype(handler)>(std::move(handler));
        start_cleanup(root, ttl_minutes, [pending, executor] {
          asio::post(executor, [pending] {
            auto resume = std::move(*pending);
            resume();
          });
        });
      },
      asio::use_awaitable);
}

}  // namespace

CommandSpec clear_local_deployments_command(std::filesystem::path deployments_root) {
  return {"clear_local_deployments",
          TaskBody([deployments_root](Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<Int64Arg>("clear_local_deployments", args, {"deploymentsTtlInMinutes"});
            if (!parsed)
              co_return command_failure(parsed.error());
            co_await async_cleanup(deployments_root, std::get<0>(*parsed));
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
