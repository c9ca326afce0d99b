// launcher-bridge: the real command table and services without a window, for integration tests
// and benchmarks. One JSON call per line on standard input:
//   {"id":1,"cmd":"dir_exists","args":{"path":"/tmp"}}
// one JSON line per answer and per event on standard output:
//   {"id":1,"ok":true,"value":true}
//   {"event":"progress","payload":{"downloaded":1,"total":2,"percent":50}}
// When standard input ends, it closes as the window does: running downloads are cancelled (their
// folders removed) and requests waiting on a server fail; it waits for every pending call to be
// answered, then exits 0. A caller that wants a call's real outcome keeps the input open until
// the answer has come.
// A line that is not such a call is answered with a failure whose id is null, when it cannot be
// read; so is a line longer than 4 MiB, whose bytes are skipped without being held.

#include <fmt/format.h>

#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "app/bridge_lines.hpp"
#include "app/closing.hpp"
#include "app/command_registry.hpp"
#include "app/launcher_log.hpp"
#include "app/services.hpp"
#include "bridge/command_table.hpp"
#include "core/console.hpp"
#include "platform/local_clock.hpp"
#include "runtime/queue_main_loop.hpp"
#include "runtime/task_runtime.hpp"

namespace launcher {
namespace {

// Events are written as JSON lines from the main loop, like answers.
class StdoutEventSink final : public EventSink {
 public:
  explicit StdoutEventSink(MainLoop& main_loop) : main_loop_(main_loop) {}
  bool emit(std::string_view event, const Json& payload) override {
    main_loop_.post([text = event_line(event, payload)] { print_output_line(text); });
    return true;
  }

 private:
  MainLoop& main_loop_;
};

// The calls of one run; touched on the main loop's thread only.
struct BridgeSession {
  const CommandTable* table = nullptr;
  int pending = 0;
  bool input_ended = false;

  bool finished() const { return input_ended && pending == 0; }

  void answer(const Json& id, const CommandResult& result) {
    print_output_line(answer_line(id, result));
  }

  void refuse_long_line() {
    answer(Json(), command_failure(fmt::format("invalid call line: longer than {} bytes",
                                               kMaxJsonMessageBytes)));
  }

  void handle(const std::string& text) {
    // A document nested too deep is refused like any other line that is not a call.
    Json call = parse_json(text).value_or(Json());
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
      answer(call.is_object() && call.contains("id") ? call["id"] : Json(),
             command_failure("invalid call line: expected {\"id\":…,\"cmd\":\"…\",\"args\":{…}}"));
      return;
    }
    Json id = call.contains("id") ? call["id"] : Json();
    Json args = call.contains("args") ? std::move(call["args"]) : Json::object();
    ++pending;
    table->dispatch(call["cmd"].get<std::string>(), std::move(args),
                    [this, id](CommandResult result) {
                      answer(id, result);
                      --pending;
                    });
  }
};

int run(int argc, char** argv) {
  settle_local_time_zone();
  const LauncherLog log;
  // Standard input is read through its own buffer, not character by character through stdio.
  std::ios::sync_with_stdio(false);
  auto settings = LauncherSettings::from_build();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--server-url") == 0 && i + 1 < argc) {
      settings.server_url = argv[++i];
      while (!settings.server_url.empty() && settings.server_url.back() == '/') {
        settings.server_url.pop_back();
      }
    } else {
      print_error_line(std::string("usage: launcher-bridge [--server-url URL]; unknown argument ") +
                       argv[i]);
      return 2;
    }
  }

  QueueMainLoop main_loop;
  StdoutEventSink events(main_loop);
  auto services = make_services(std::move(settings), events);
  if (!services) {
    print_error_line("fatal: " + services.error());
    return 1;
  }
  TaskRuntime runtime;
  CommandTable table(build_command_table(**services), runtime.executor(), main_loop);

  BridgeSession session;
  session.table = &table;

  std::thread reader([&main_loop, &session, &services] {
    std::string line;
    while (true) {
      const LineRead read = read_bounded_line(std::cin, line, kMaxJsonMessageBytes);
      if (read == LineRead::Ended)
        break;
      if (read == LineRead::TooLong) {
        main_loop.post([&session] { session.refuse_long_line(); });
        continue;
      }
      if (line.find_first_not_of(" \t\r") == std::string::npos)
        continue;
      main_loop.post([&session, line] { session.handle(line); });
    }
    main_loop.post([&session, &services] {
      session.input_ended = true;
      end_waits_for_close(**services);
    });
  });

  main_loop.run([&session] { return session.finished(); });
  reader.join();
  // Every call has been answered; what still runs (a task that answered early) ends before the
  // services go.
  finish_tasks_or_end_process(runtime, 0);
  return 0;
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) {
  return launcher::run(argc, argv);
}
