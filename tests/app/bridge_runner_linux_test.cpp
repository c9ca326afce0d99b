// launcher-bridge as tests and benchmarks run it: the real executable, fed call lines from a file
// or from a pipe held open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "deployments/deployment_folder.hpp"
#include "support/local_http_server.hpp"

extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;

struct BridgeRun {
  int exit_code = -1;  // -1: ended by a signal
  long max_rss_kib = 0;
  std::vector<std::string> answers;  // the answer lines, in the order written
};

// Starts launcher-bridge with `environment` over the test's own, standard input from `input_fd`
// and standard output to `output_file`.
pid_t start_bridge(int input_fd, const fs::path& output_file,
                   const std::map<std::string, std::string>& environment,
                   std::vector<std::string> arguments = {}) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (!environment.contains(variable.substr(0, variable.find('='))))
      variables.push_back(variable);
  }
  for (const auto& [name, value] : environment)
    variables.push_back(std::string(name).append("=").append(value));
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = LAUNCHER_BINARY_DIR "/bin/launcher-bridge";
  std::vector<char*> argv{program.data()};
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + program);
  return pid;
}

// Waits for the bridge to end and reads its answers.
BridgeRun finish_bridge(pid_t pid, const fs::path& output_file) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);

  BridgeRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.max_rss_kib = usage.ru_maxrss;
  std::istringstream lines(testing::read_file(output_file));
  // Command bodies write their own diagnostic lines on standard output too.
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{\"id\""))
      run.answers.push_back(line);
  }
  return run;
}

// Runs launcher-bridge with the file `input_file` on its standard input (whose end closes the
// bridge at once) and `environment` over the test's own.
BridgeRun run_bridge_on(const fs::path& input_file,
                        const std::map<std::string, std::string>& environment = {}) {
  const fs::path output_file = fs::path(input_file).concat(".answers");
  const int input = ::open(input_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0)
    throw std::runtime_error("cannot open " + input_file.string());
  const pid_t pid = start_bridge(input, output_file, environment);
  ::close(input);
  return finish_bridge(pid, output_file);
}

// Runs launcher-bridge with `input` written to its standard input, which stays open until what it
// wrote so far satisfies `close_input_when` (or a minute has passed).
BridgeRun run_bridge_until(const fs::path& folder, const std::string& input,
                           const std::function<bool(const std::string& output)>& close_input_when,
                           const std::map<std::string, std::string>& environment = {},
                           std::vector<std::string> arguments = {}) {
  const fs::path output_file = folder / "bridge-output.txt";
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make a pipe");
  const pid_t pid = start_bridge(pipe_ends[0], output_file, environment, std::move(arguments));
  ::close(pipe_ends[0]);
  EXPECT_EQ(::write(pipe_ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!close_input_when(testing::read_file(output_file)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(pipe_ends[1]);
  return finish_bridge(pid, output_file);
}

// Whether `output` holds `count` answer lines.
std::function<bool(const std::string&)> answers_written(std::size_t count) {
  return [count](const std::string& output) {
    std::size_t found = 0;
    for (auto at = output.find("{\"id\""); at != std::string::npos;
         at = output.find("{\"id\"", at + 1)) {
      ++found;
    }
    return found >= count;
  };
}

BridgeRun run_bridge(const fs::path& folder, const std::string& input,
                     const std::map<std::string, std::string>& environment = {}) {
  const fs::path input_file = folder / "calls.txt";
  testing::write_file(input_file, input);
  return run_bridge_on(input_file, environment);
}

constexpr std::string_view kInvalidCall =
    R"({"id":null,"ok":false,"error":"invalid call line: expected {\"id\":…,\"cmd\":\"…\",\"args\":{…}}"})";

TEST(BridgeRunner, RefusesDeepOrOverlongLinesAndAnswersTheNextCall) {
  testing::TempFolder folder;
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  std::string deep_objects;
  for (int i = 0; i < 50000; ++i)
    deep_objects += R"({"a":)";
  const std::string next = R"({"id":"next","cmd":"dir_exists","args":{"path":"/"}})";
  const std::string next_answer = R"({"id":"next","ok":true,"value":true})";
  struct Case {
    const char* name;
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {"deep args", R"({"id":1,"cmd":"dir_exists","args":)" + deep + "}",
       std::string(kInvalidCall)},
      {"deep id", R"({"id":)" + deep + R"(,"cmd":"dir_exists","args":{"path":"/"}})",
       std::string(kInvalidCall)},
      {"deep and unclosed", R"({"id":2,"cmd":"dir_exists","args":)" + deep_objects,
       std::string(kInvalidCall)},
      {"longer than the limit",
       R"({"id":3,"cmd":"dir_exists","args":{"path":")" + std::string(kMaxJsonMessageBytes, 'x') +
           R"("}})",
       R"({"id":null,"ok":false,"error":"invalid call line: longer than 4194304 bytes"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto run = run_bridge(folder.path(), test.line + "\n" + next + "\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.answers, (std::vector<std::string>{test.answer, next_answer}));
  }
}

TEST(BridgeRunner, SkipsAnOverlongLineWithoutHoldingIt) {
  testing::TempFolder folder;
  const std::string next = R"({"id":1,"cmd":"dir_exists","args":{"path":"/"}})"
                           "\n";
  const std::size_t line_bytes = std::size_t{48} << 20;
  // The file is written piece by piece: the child's peak memory counts the parent's while it
  // starts, so the test itself holds nothing large.
  const fs::path flood_file = folder.path() / "flood.txt";
  {
    std::ofstream out(flood_file, std::ios::binary);
    const std::string piece(std::size_t{1} << 20, ' ');
    for (std::size_t written = 0; written < line_bytes; written += piece.size())
      out << piece;
    out << "x\n" << next;
  }
  const auto baseline = run_bridge(folder.path(), next);
  const auto flooded = run_bridge_on(flood_file);
  EXPECT_EQ(flooded.exit_code, 0);
  ASSERT_EQ(flooded.answers.size(), 2u);
  EXPECT_EQ(flooded.answers[1], R"({"id":1,"ok":true,"value":true})");
  // At most the limit's worth of the line is ever held, far from the whole line.
  EXPECT_LT(flooded.max_rss_kib - baseline.max_rss_kib, static_cast<long>(line_bytes / 2 / 1024))
      << "baseline " << baseline.max_rss_kib << " KiB, with the line " << flooded.max_rss_kib
      << " KiB";
}

TEST(BridgeRunner, AnswersWithARepairedTextWhenAPathIsNotUtf8) {
  testing::TempFolder folder;
  // A data folder whose name is not UTF-8, and a file where the deployments should go: the
  // installation fails with a text naming that folder.
  const fs::path data = folder.path() / "data\xff";
  testing::write_file(data, "not a folder");
  const auto archive = folder.path() / "deployment.zip";
  testing::write_zip(archive, {{"PACK/module.exe", "MZ"}});
  const std::string zip = testing::read_file(archive);
  testing::LocalHttpServer server([&zip](httplib::Server& http) {
    http.Get("/D.zip", [&zip](const httplib::Request&, httplib::Response& response) {
      response.set_content(zip, "application/zip");
    });
  });

  // The input stays open until both calls are answered: its end would cancel the download.
  const auto run = run_bridge_until(
      folder.path(),
      R"({"id":1,"cmd":"download_deployment","args":{"name":"D","path":")" + server.url("/D.zip") +
          "\"}}\n" + R"({"id":2,"cmd":"dir_exists","args":{"path":"/"}})" + "\n",
      answers_written(2), {{"XDG_DATA_HOME", data.string()}});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.answers.size(), 2u);
  bool download_answered = false;
  for (const auto& line : run.answers) {
    EXPECT_TRUE(is_valid_utf8(line)) << line;
    const auto answer = parse_json(line);
    ASSERT_TRUE(answer) << line;
    if ((*answer)["id"] == 1) {
      download_answered = true;
      EXPECT_EQ((*answer)["ok"], false);
      EXPECT_NE(line.find("data\xEF\xBF\xBD"), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(download_answered);
}

// A log that cannot be written (its folder's place is taken by a file) changes no answer; the
// same calls with a writable log leave their diagnostic lines there, and no answer.
TEST(BridgeRunner, AnUnwritableLogChangesNothing) {
  testing::TempFolder folder;
  testing::write_file(folder.path() / "taken", "a file where the log's folder would go");
  const std::string calls =
      R"({"id":1,"cmd":"launch_app","args":{"executablePath":"/nowhere/m","username":"u",)"
      R"("password":"p","deploymentName":"D"}})"
      "\n"
      R"({"id":2,"cmd":"dir_exists","args":{"path":"/"}})"
      "\n";
  const std::map<std::string, std::string> data{
      {"XDG_DATA_HOME", (folder.path() / "data").string()}};
  auto unwritable = data;
  unwritable["XDG_STATE_HOME"] = (folder.path() / "taken").string();
  auto writable = data;
  writable["XDG_STATE_HOME"] = (folder.path() / "state").string();

  const auto without_log = run_bridge(folder.path(), calls, unwritable);
  const auto with_log = run_bridge(folder.path(), calls, writable);
  EXPECT_EQ(without_log.exit_code, 0);
  EXPECT_EQ(with_log.exit_code, 0);
  EXPECT_EQ(without_log.answers.size(), 2u);
  EXPECT_EQ(without_log.answers, with_log.answers);
  EXPECT_EQ(testing::read_file(folder.path() / "taken"), "a file where the log's folder would go");
  const std::string log =
      testing::read_file(folder.path() / "state" / "ornevaldis" / "launcher.log");
  EXPECT_NE(log.find("] launching D\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] Cannot start /nowhere/m: "), std::string::npos) << log;
  EXPECT_EQ(log.find("\"id\""), std::string::npos) << log;
}

// The end of the input closes the bridge as the window's close does: a download under way ends
// as cancelled and a sign-in waiting on a server that never answers fails at once, each answered;
// the bridge exits 0 and leaves nothing in the temporary folder or the deployments root.
TEST(BridgeRunner, ItsInputEndingEndsADownloadAndASignInUnderWay) {
  testing::TempFolder folder;
  const auto archive = folder.path() / "deployment.zip";
  testing::write_zip(archive, {{.name = "PACK/module.exe",
                                .content = testing::semi_random_bytes(std::size_t{1} << 20, 7),
                                .method = ZIP_CM_STORE}});
  const std::string zip = testing::read_file(archive);
  std::atomic<bool> released{false};
  testing::LocalHttpServer server([&](httplib::Server& http) {
    // The archive's first 64 KiB at once, then 1 KiB every 50 ms.
    http.Get("/slow.zip", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          zip.size(), "application/zip",
          [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (released)
              return false;
            if (offset > 0)
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::size_t piece = offset == 0 ? std::size_t{64} << 10 : std::size_t{1} << 10;
            return sink.write(zip.data() + offset, std::min(piece, zip.size() - offset));
          });
    });
    http.Post("/graphql", [&](const httplib::Request&, httplib::Response& response) {
      for (int i = 0; i < 600 && !released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      response.status = 503;
    });
  });
  const fs::path data = folder.path() / "data";
  const fs::path temp = folder.path() / "tmp";
  const fs::path deployments = data / "ORNEVALDIS" / "deployments";
  fs::create_directories(deployments);
  fs::create_directories(temp);

  const std::string calls =
      R"({"id":1,"cmd":"download_deployment","args":{"name":"D","path":")" +
      server.url("/slow.zip") + "\"}}\n" +
      R"({"id":2,"cmd":"authenticate","args":{"login":"u","pwd":"p","mode":"Once"}})" + "\n";
  // Closed once the archive arrives and its files are being written.
  const auto run =
      run_bridge_until(folder.path(), calls,
                       [](const std::string& output) {
                         return output.find(R"({"event":"progress")") != std::string::npos;
                       },
                       {{"XDG_DATA_HOME", data.string()}, {"TMPDIR", temp.string()}},
                       {"--server-url", server.url()});
  released = true;

  EXPECT_EQ(run.exit_code, 0);
  std::map<int, Json> answers;
  for (const auto& line : run.answers) {
    const auto answer = parse_json(line);
    ASSERT_TRUE(answer) << line;
    answers[(*answer)["id"].get<int>()] = *answer;
  }
  ASSERT_EQ(answers.size(), 2u) << testing::read_file(folder.path() / "bridge-output.txt");
  EXPECT_EQ(answers[1], Json::parse(R"({"id":1,"ok":false,"error":"Download cancelled"})"));
  EXPECT_EQ(answers[2]["ok"], false);
  EXPECT_EQ(answers[2]["error"]["Network"], "Auth network error: error sending request for url (" +
                                                server.url("/graphql") +
                                                "): the HTTP client was shut down");
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(fs::is_empty(deployments));
}

// The clean-up answers once its deployments are out of their place; a kill during their removal
// behind the answer, or the close, leaves hidden folders only, and the next run removes them.
TEST(BridgeRunner, AKilledOrClosedRemovalLeavesNoDeploymentAndTheNextRunEndsIt) {
  testing::TempFolder folder;
  const fs::path data = folder.path() / "data";
  const fs::path deployments = data / "ORNEVALDIS" / "deployments";
  for (int d = 0; d < 8; ++d) {
    const fs::path deployment = deployments / ("D" + std::to_string(d));
    testing::write_file(deployment / "LAUNCH", "2000-01-01");
    for (int f = 0; f < 1500; ++f)
      testing::write_file(deployment / "PACK" / std::to_string(f % 10) / std::to_string(f), "x");
  }
  const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data.string()}};
  const std::string call =
      R"({"id":1,"cmd":"clear_local_deployments","args":{"deploymentsTtlInMinutes":0}})"
      "\n";
  const auto nothing_looks_like_a_deployment = [&] {
    for (const auto& entry : fs::directory_iterator(deployments))
      EXPECT_TRUE(is_removal_folder_name(entry.path().filename().string())) << entry.path();
  };

  // Killed as soon as it has answered.
  const fs::path output_file = folder.path() / "killed-output.txt";
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const pid_t pid = start_bridge(pipe_ends[0], output_file, environment);
  ::close(pipe_ends[0]);
  ASSERT_EQ(::write(pipe_ends[1], call.data(), call.size()), static_cast<ssize_t>(call.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!answers_written(1)(testing::read_file(output_file)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  const auto killed = finish_bridge(pid, output_file);
  ::close(pipe_ends[1]);
  EXPECT_EQ(killed.answers, std::vector<std::string>{R"({"id":1,"ok":true,"value":null})"});
  nothing_looks_like_a_deployment();

  // Closed as soon as it has answered: the removal stops with the close.
  const auto closed = run_bridge_until(folder.path(), call, answers_written(1), environment);
  EXPECT_EQ(closed.exit_code, 0);
  nothing_looks_like_a_deployment();

  // Left open until the folders are gone.
  const auto finished = run_bridge_until(
      folder.path(), call, [&](const std::string&) { return fs::is_empty(deployments); },
      environment);
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_TRUE(fs::is_empty(deployments));
}

}  // namespace
}  // namespace launcher
