/*
 * Sends calls through a CommandTable and checks the answers its callers get: the exact value or
 * failure text, how many answers come, and on which thread. A call travels from dispatch() to a
 * body that reads its JSON arguments with read_args, and the result returns through a callback
 * that runs while the test pumps the QueueMainLoop. Nothing arrives from a task unless run_until
 * is called after dispatch(). The fixture does both in one step for single calls, while the
 * concurrency test drives its own runtime and loop so that two calls are in flight together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "bridge/arg_reader.hpp"
#include "bridge/command_table.hpp"
#include "runtime/queue_main_loop.hpp"
#include "runtime/task_runtime.hpp"

namespace launcher {
namespace {

// Commands with the argument shapes of the launcher's real table; each body echoes what it read,
// so a row shows both the reader's verdict and the value handed to the body.
std::vector<CommandSpec> echo_commands() {
  std::vector<CommandSpec> table;
  // The types given to read_args pair with the names by position, so "mode" is the one read as
  // AuthModeArg. That order also settles which error is reported: {"login":5,"mode":"x"} is
  // refused for login, before mode counts. The arguments come by value because a coroutine keeps
  // its own copy of a value parameter in its frame, where a reference could outlive the caller's
  // object.
  table.push_back({"authenticate", TaskBody([](Json args) -> asio::awaitable<CommandResult> {
                     auto read = read_args<StringArg, StringArg, AuthModeArg>(
                         "authenticate", args, {"login", "pwd", "mode"});
                     if (!read)
                       co_return command_failure(read.error());
                     auto [login, pwd, mode] = *read;
                     co_return Json::array({login, pwd, to_string(mode)});
                   })});
  table.push_back(
      {"clear_local_deployments", TaskBody([](Json args) -> asio::awaitable<CommandResult> {
         auto read =
             read_args<Int64Arg>("clear_local_deployments", args, {"deploymentsTtlInMinutes"});
         if (!read)
           co_return command_failure(read.error());
         co_return Json(std::get<0>(*read));
       })});
  // An immediate body is a plain function that returns its result, not a coroutine, so it can take
  // the arguments by reference.
  table.push_back({"dir_exists", ImmediateBody([](const Json& args) -> CommandResult {
                     auto read = read_args<StringArg>("dir_exists", args, {"path"});
                     if (!read)
                       return command_failure(read.error());
                     return Json(std::get<0>(*read));
                   })});
  table.push_back({"broken_task", TaskBody([](Json) -> asio::awaitable<CommandResult> {
                     throw std::runtime_error("disk on fire");
                     // Never reached, yet needed: a co_return is what makes this lambda a
                     // coroutine. Without it the exception would leave the call itself instead of
                     // being raised while the task runs.
                     co_return Json();
                   })});
  return table;
}

// Folds success and failure into one JSON shape, so a single comparison checks both the verdict
// and its content: a value of 30 becomes {"ok":true,"value":30}.
Json envelope(const CommandResult& result) {
  return result ? Json{{"ok", true}, {"value", *result}}
                : Json{{"ok", false}, {"error", result.error()}};
}

class DispatchTest : public ::testing::Test {
 protected:
  // Dispatches one call on this (the "main") thread and waits for its single answer.
  Json call(std::string_view name, const char* args) {
    // Stays empty until the callback runs, which is the condition the loop waits for below.
    std::optional<Json> answer;
    int answers = 0;
    table_.dispatch(name, Json::parse(args), [&](CommandResult result) {
      ++answers;
      answer = envelope(result);
      answered_on_ = std::this_thread::get_id();
    });
    // An EXPECT and not an ASSERT, since ASSERT macros return void and this function returns a
    // Json. If no answer comes, the failure is recorded and a null Json is returned, which equals
    // no row's answer.
    EXPECT_TRUE(loop_.run_until([&] { return answer.has_value(); }));
    // Anything still queued must not be a second answer.
    loop_.run_until([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(Json());
  }

  // Members are initialised in the order they are declared, and table_ is built from the runtime's
  // executor and the loop, so both must stay above it.
  TaskRuntime runtime_{2};
  QueueMainLoop loop_;
  CommandTable table_{echo_commands(), runtime_.executor(), loop_};
  // Thread of the latest callback. Until one has run it holds the id that stands for no thread,
  // which differs from that of any running thread.
  std::thread::id answered_on_;
};

// Both args and answer are JSON text. The answer is parsed before it is compared, so its spacing
// and key order don't matter, but the error strings inside must match to the letter.
struct Row {
  const char* command;
  const char* args;
  const char* answer;
};

TEST_F(DispatchTest, AnswersEachCallWithTheExactValueOrFailureText) {
  // The reader sees parsed JSON, not the source text, which is why 3e1 is reported as `30.0`. A
  // null value, an absent key and arguments that are an array all give the same "missing required
  // key" failure. The integer rows sit on the limits of 64 bits: 9223372036854775807 passes and
  // one more is refused.
  const Row rows[] = {
      // Names match exactly.
      {"dir_exist", R"({"path":"/"})", R"({"ok":false,"error":"command dir_exist not found"})"},
      {"DIR_EXISTS", R"({"path":"/"})", R"({"ok":false,"error":"command DIR_EXISTS not found"})"},
      {"dir_exists", R"({"path":"/tmp","extra":1})", R"({"ok":true,"value":"/tmp"})"},
      // Strings accept only JSON strings.
      {"dir_exists", R"({"path":5})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: invalid type: integer `5`, expected a string"})"},
      {"dir_exists", R"({"path":true})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: invalid type: boolean `true`, expected a string"})"},
      {"dir_exists", R"({"path":["a"]})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: invalid type: sequence, expected a string"})"},
      {"dir_exists", R"({"path":{}})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: invalid type: map, expected a string"})"},
      {"dir_exists", R"({"path":null})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: command dir_exists missing required key path"})"},
      {"dir_exists", R"({})",
       R"({"ok":false,"error":"invalid args `path` for command `dir_exists`: command dir_exists missing required key path"})"},
      // AuthMode: exactly "Memo" or "Once".
      {"authenticate", R"({"login":"u","pwd":"p","mode":"Memo"})",
       R"({"ok":true,"value":["u","p","Memo"]})"},
      {"authenticate", R"({"login":"u","pwd":"","mode":"Once"})",
       R"({"ok":true,"value":["u","","Once"]})"},
      {"authenticate", R"({"login":"u","pwd":"p","mode":"memo"})",
       R"({"ok":false,"error":"invalid args `mode` for command `authenticate`: unknown variant `memo`, expected `Memo` or `Once`"})"},
      {"authenticate", R"({"login":"u","pwd":"p","mode":""})",
       R"({"ok":false,"error":"invalid args `mode` for command `authenticate`: unknown variant ``, expected `Memo` or `Once`"})"},
      {"authenticate", R"({"login":"u","pwd":"p","mode":1})",
       R"({"ok":false,"error":"invalid args `mode` for command `authenticate`: invalid type: integer `1`, expected `Memo` or `Once`"})"},
      // The first argument in table order decides.
      {"authenticate", R"({"login":"u","mode":"Memo"})",
       R"({"ok":false,"error":"invalid args `pwd` for command `authenticate`: command authenticate missing required key pwd"})"},
      {"authenticate", R"({"login":5,"mode":"x"})",
       R"({"ok":false,"error":"invalid args `login` for command `authenticate`: invalid type: integer `5`, expected a string"})"},
      {"authenticate", R"([1,2,3])",
       R"({"ok":false,"error":"invalid args `login` for command `authenticate`: command authenticate missing required key login"})"},
      // Signed 64-bit integers, without fraction or exponent.
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":30})", R"({"ok":true,"value":30})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":-5})", R"({"ok":true,"value":-5})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":9223372036854775807})",
       R"({"ok":true,"value":9223372036854775807})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":-9223372036854775808})",
       R"({"ok":true,"value":-9223372036854775808})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":9223372036854775808})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: invalid value: integer `9223372036854775808`, expected i64"})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":30.0})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: invalid type: floating point `30.0`, expected i64"})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":30.5})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: invalid type: floating point `30.5`, expected i64"})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":3e1})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: invalid type: floating point `30.0`, expected i64"})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":"30"})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: invalid type: string \"30\", expected i64"})"},
      {"clear_local_deployments", R"({"deploymentsTtlInMinutes":null})",
       R"({"ok":false,"error":"invalid args `deploymentsTtlInMinutes` for command `clear_local_deployments`: command clear_local_deployments missing required key deploymentsTtlInMinutes"})"},
      // A body that fails unexpectedly still answers once.
      {"broken_task", R"({})",
       R"({"ok":false,"error":"command broken_task failed: disk on fire"})"},
  };
  for (const auto& row : rows) {
    // A mismatch doesn't stop the loop, so one run shows all failing rows, each named by its
    // command and arguments.
    EXPECT_EQ(call(row.command, row.args), Json::parse(row.answer))
        << row.command << " " << row.args;
  }
}

TEST_F(DispatchTest, ImmediateAndTaskAnswersArriveOnTheMainThread) {
  call("dir_exists", R"({"path":"/"})");
  EXPECT_EQ(answered_on_, std::this_thread::get_id());
  // This one is a task command, so its body runs on the executor and the answer has to be brought
  // back to this thread by the loop.
  call("clear_local_deployments", R"({"deploymentsTtlInMinutes":1})");
  EXPECT_EQ(answered_on_, std::this_thread::get_id());
}

TEST(DispatchConcurrency, TaskCommandsRunSideBySideOffTheMainThread) {
  TaskRuntime runtime(2);
  QueueMainLoop loop;
  // Atomic because the bodies change them from the runtime's threads. The plain int answers below
  // needs no such care, as callbacks run on this thread inside run_until.
  std::atomic<int> running = 0;
  std::atomic<int> peak = 0;
  std::atomic<bool> body_on_main = false;
  const auto main_thread = std::this_thread::get_id();
  std::vector<CommandSpec> commands;
  commands.push_back({"slow", TaskBody([&](Json) -> asio::awaitable<CommandResult> {
                        // The flag is only ever set, so a single body on the main thread is enough
                        // to fail the test.
                        if (std::this_thread::get_id() == main_thread)
                          body_on_main = true;
                        peak = std::max(peak.load(), ++running);
                        // Blocks the thread instead of suspending the coroutine, so two bodies
                        // overlap only if each has its own thread. Run one after the other, they
                        // would never bring running above 1.
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        --running;
                        co_return Json();
                      })});
  CommandTable table(std::move(commands), runtime.executor(), loop);
  int answers = 0;
  // Both calls are made before the loop is pumped. If dispatch() waited for the body, the second
  // would start after the first had ended and peak would stay at 1.
  table.dispatch("slow", Json::object(), [&](CommandResult) { ++answers; });
  table.dispatch("slow", Json::object(), [&](CommandResult) { ++answers; });
  // Two answers mean that both bodies have finished, so peak and body_on_main no longer change
  // when they are checked.
  ASSERT_TRUE(loop.run_until([&] { return answers == 2; }));
  EXPECT_EQ(peak, 2);
  EXPECT_FALSE(body_on_main);
}

}  // namespace
}  // namespace launcher
