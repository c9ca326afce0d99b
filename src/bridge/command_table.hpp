#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/command_result.hpp"
#include "core/json.hpp"
#include "runtime/main_loop.hpp"

namespace launcher {

// Runs on the main loop's thread and answers before it returns.
using ImmediateBody = std::function<CommandResult(const Json& args)>;
// Runs as a task on the shared runtime. The body reads its own arguments (inside the task).
using TaskBody = std::function<asio::awaitable<CommandResult>(Json args)>;

struct CommandSpec {
  std::string name;
  std::variant<ImmediateBody, TaskBody> body;
};

// Called exactly once per call, on the main loop's thread.
using Reply = std::function<void(CommandResult)>;

// The page's command calls, dispatched by exact name. Bodies capture the services they need when
// the table is built; the table itself keeps no state between calls.
class CommandTable {
 public:
  CommandTable(std::vector<CommandSpec> commands, asio::any_io_executor tasks, MainLoop& main_loop);

  // Call on the main loop's thread. Every call is answered exactly once through `reply`.
  void dispatch(std::string_view name, Json args, Reply reply) const;

  bool contains(std::string_view name) const;

 private:
  std::vector<CommandSpec> commands_;
  asio::any_io_executor tasks_;
  MainLoop& main_loop_;
};

}  // namespace launcher
