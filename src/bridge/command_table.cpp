/*
 * Finds a command by name, runs it and passes its result to the caller's reply. Unknown and
 * immediate commands are answered on the calling thread before dispatch() returns. Task commands
 * run as coroutines on the tasks executor, and a shared TaskReply posts their answer to the main
 * loop. The main loop is held by reference and must outlive the table and its pending tasks.
 */
#include "bridge/command_table.hpp"

#include <fmt/format.h>
#include <asio/co_spawn.hpp>

#include <atomic>
#include <exception>
#include <memory>

namespace launcher {

namespace {

// An exception_ptr can only be examined by rethrowing it, and it must not be null here.
std::string describe_exception(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Delivers one task's answer on the main loop. If the task ends without answering (it threw, or it
// was destroyed with the runtime), the caller still gets exactly one answer.
class TaskReply {
 public:
  TaskReply(std::string command, Reply reply, MainLoop& main_loop)
      : command_(std::move(command)), reply_(std::move(reply)), main_loop_(main_loop) {}
  // A copy would have its own answered_ flag and could send a second answer.
  TaskReply(const TaskReply&) = delete;
  TaskReply& operator=(const TaskReply&) = delete;
  // After a normal answer this does nothing, since answer() ignores every call but the first.
  ~TaskReply() {
    answer(command_failure(fmt::format("command {} ended without an answer", command_)));
  }

  void answer(CommandResult result) {
    // The atomic exchange lets exactly one caller through even when threads race, so reply_ is
    // moved from only once.
    if (answered_.exchange(true))
      return;
    main_loop_.post([reply = std::move(reply_), result = std::move(result)]() mutable {
      reply(std::move(result));
    });
  }

  const std::string& command() const { return command_; }

 private:
  std::string command_;
  Reply reply_;
  MainLoop& main_loop_;
  std::atomic<bool> answered_{false};
};

}  // namespace

CommandTable::CommandTable(std::vector<CommandSpec> commands, asio::any_io_executor tasks,
                           MainLoop& main_loop)
    : commands_(std::move(commands)), tasks_(std::move(tasks)), main_loop_(main_loop) {}

bool CommandTable::contains(std::string_view name) const {
  for (const auto& command : commands_) {
    if (command.name == name)
      return true;
  }
  return false;
}

void CommandTable::dispatch(std::string_view name, Json args, Reply reply) const {
  const CommandSpec* found = nullptr;
  // The search does not stop at a match, so the last of several commands with the same name is the
  // one that runs.
  for (const auto& command : commands_) {
    if (command.name == name)
      found = &command;
  }
  if (found == nullptr) {
    reply(command_failure(fmt::format("command {} not found", name)));
    return;
  }

  if (const auto* immediate = std::get_if<ImmediateBody>(&found->body)) {
    CommandResult result;
    try {
      result = (*immediate)(args);
    } catch (const std::exception& e) {
      result = command_failure(fmt::format("command {} failed: {}", found->name, e.what()));
    }
    // Called outside the try block, so an exception from the reply itself is not taken for a
    // failed command and answered again.
    reply(std::move(result));
    return;
  }

  // The completion handler holds the last reference once dispatch() returns. If the executor is
  // destroyed with the handler not yet run, that reference goes and the destructor answers
  // instead.
  auto pending = std::make_shared<TaskReply>(found->name, std::move(reply), main_loop_);
  const auto& task = std::get<TaskBody>(found->body);
  asio::co_spawn(tasks_, task(std::move(args)),
                 [pending](const std::exception_ptr& error, CommandResult result) {
                   // When the coroutine threw, the result passed along is only a default value and
                   // is replaced by the failure text.
                   if (error) {
                     result = command_failure(fmt::format(
                         "command {} failed: {}", pending->command(), describe_exception(error)));
                   }
                   pending->answer(std::move(result));
                 });
}

}  // namespace launcher
