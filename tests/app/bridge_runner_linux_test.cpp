// launcher-bridge as tests and benchmarks run it: the real executable, fed a file of call lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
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

// Runs launcher-bridge with the file `input_file` on its standard input and `environment` over
// the test's own.
BridgeRun run_bridge_on(const fs::path& input_file,
                        const std::map<std::string, std::string>& environment = {}) {
  const fs::path output_file = fs::path(input_file).concat(".answers");

  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (!environment.contains(variable.substr(0, variable.find('='))))
      variables.push_back(variable);
  }
  for (const auto& [name, value] : environment)
    variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string program = LAUNCHER_BINARY_DIR "/bin/launcher-bridge";
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + program);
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

  const auto run = run_bridge(folder.path(),
                              R"({"id":1,"cmd":"download_deployment","args":{"name":"D","path":")" +
                                  server.url("/D.zip") + "\"}}\n" +
                                  R"({"id":2,"cmd":"dir_exists","args":{"path":"/"}})" + "\n",
                              {{"XDG_DATA_HOME", data.string()}});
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

}  // namespace
}  // namespace launcher
