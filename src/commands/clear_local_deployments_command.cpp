#include "commands/clear_local_deployments_command.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>

#include "bridge/arg_reader.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "platform/install_paths.hpp"

namespace launcher {

namespace {

// Suspends the task until the run has ended. The run's own threads do the work and the waiting,
// so no worker of the shared runtime is held while deployments are deleted.
auto async_cleanup(std::int64_t ttl_minutes) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [ttl_minutes](auto handler) {
        auto pending = std::make_shared<decltype(handler)>(std::move(handler));
        start_cleanup(platform::deployments_root(), ttl_minutes, [pending] {
          // Resume the task on its own executor, not on the thread that ended the run.
          auto executor = asio::get_associated_executor(*pending);
          asio::post(executor, [pending] { std::move (*pending)(); });
        });
      },
      asio::use_awaitable);
}

}  // namespace

CommandSpec clear_local_deployments_command() {
  return {"clear_local_deployments", TaskBody([](Json args) -> asio::awaitable<CommandResult> {
            auto parsed =
                read_args<Int64Arg>("clear_local_deployments", args, {"deploymentsTtlInMinutes"});
            if (!parsed)
              co_return command_failure(parsed.error());
            co_await async_cleanup(std::get<0>(*parsed));
            co_return Json(nullptr);
          })};
}

}  // namespace launcher
