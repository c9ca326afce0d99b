#include "deployments/launch_app.hpp"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/launch_app_command.hpp"
#include "core/json.hpp"
#include "deployments/date_text.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const fs::path kRecorder = fs::path(LAUNCHER_BINARY_DIR) / "bin" / "module_recorder";

class LaunchApp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kRecorder)) << kRecorder; }

  // A deployment folder D with the recorder installed as PACK/<name>.
  fs::path install_module(const std::string& name, const std::string& deployment = "D") {
    const fs::path pack = root_ / deployment / "PACK";
    fs::create_directories(pack);
    fs::copy_file(kRecorder, pack / name);
    return pack / name;
  }

  // The module's record: its folder, then its argument vector. Waits until it has been written.
  std::vector<std::string> wait_for_record(const fs::path& record) {
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> parts;
    for (std::string part; std::getline(in, part, '\0');)
      parts.push_back(part);
    return parts;
  }

  fs::path next_record() {
    const fs::path record = root_ / ("record-" + std::to_string(++records_));
    setenv("MODULE_RECORD", record.c_str(), 1);
    return record;
  }

  std::string launch_marker(const std::string& deployment = "D") {
    std::ifstream in(root_ / deployment / "LAUNCH", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The root as the settings give it: its text with a trailing separator.
  std::string root_text() const { return root_.string() + "/"; }

  testing::TempFolder folder_;
  const fs::path root_ = folder_.path();
  int records_ = 0;
};

TEST_F(LaunchApp, ModuleGetsExactlyTheFiveArgumentsAndTheLaunchersFolder) {
  const fs::path exe = install_module("m.exe");
  const struct {
    std::string username, password;
  } cases[] = {
      {"u", "p"},
      {"jean dupont", "pass with  spaces"},
      {"u", ""},
      {"quote\"and\\backslash", "tab\there\\\""},
  };
  for (const auto& c : cases) {
    const fs::path record = next_record();
    ASSERT_TRUE(launch_app({exe.string(), c.username, c.password, "D"}, root_text()).has_value());
    const auto got = wait_for_record(record);
    const std::vector<std::string> expected{
        fs::current_path().string(), exe.string(), "--usr", c.username, "--pwd", c.password};
    EXPECT_EQ(got, expected) << c.password;
  }
  EXPECT_EQ(launch_marker(), format_date(local_today()));
}

TEST_F(LaunchApp, ExeSuffixRule) {
  const fs::path with_exe = install_module("tool.exe");
  const fs::path upper = install_module("UPPER.EXE");
  const fs::path plain = install_module("plain");
  EXPECT_EQ(module_program_file(upper.string()), upper);
  EXPECT_EQ(module_program_file(plain.string()), plain);
  const std::string without_suffix = (with_exe.parent_path() / "tool").string();
  EXPECT_EQ(module_program_file(without_suffix), with_exe);
  EXPECT_EQ(module_program_file("nowhere"), fs::path("nowhere"));

  // The file with ".exe" is started, under the path exactly as the page gave it.
  const fs::path record = next_record();
  ASSERT_TRUE(launch_app({without_suffix, "u", "p", "D"}, root_text()).has_value());
  EXPECT_EQ(wait_for_record(record).at(1), without_suffix);
}

TEST_F(LaunchApp, MissingExecutableFailsAfterTheDateIsRecorded) {
  fs::create_directories(root_ / "D" / "PACK");
  std::ofstream(root_ / "D" / "LAUNCH") << "2001-01-01";
  CaptureStdout();
  const auto result =
      launch_app({(root_ / "D/PACK/absent.exe").string(), "u", "secret", "D"}, root_text());
  EXPECT_EQ(GetCapturedStdout(), "launching D\n");
  EXPECT_EQ(result, std::unexpected(std::string("Failed to launch application.")));
  EXPECT_EQ(launch_marker(), format_date(local_today()));

  // Neither a folder nor a file without execute permission can be started.
  std::ofstream(root_ / "D" / "data.exe") << "not a program";
  for (const fs::path& path : {root_ / "D", root_ / "D" / "data.exe"}) {
    EXPECT_EQ(launch_app({path.string(), "u", "p", "D"}, root_text()),
              std::unexpected(std::string("Failed to launch application.")))
        << path;
  }
}

// A folder without PACK is what an interrupted removal leaves: a new date would keep it for a
// whole time-to-live, so it gets none, and the launch fails for want of the module.
TEST_F(LaunchApp, FolderWithoutPackGetsNoLaunch) {
  fs::create_directories(root_ / "EMPTIED");
  fs::create_directories(root_ / "OLD");
  std::ofstream(root_ / "OLD" / "LAUNCH") << "2001-01-01";
  for (const std::string name : {"EMPTIED", "OLD"}) {
    CaptureStdout();
    const auto result =
        launch_app({(root_ / name / "PACK" / "m.exe").string(), "u", "p", name}, root_text());
    EXPECT_EQ(GetCapturedStdout(), "launching " + name + "\n");
    EXPECT_EQ(result, std::unexpected(std::string("Failed to launch application.")));
  }
  EXPECT_FALSE(fs::exists(root_ / "EMPTIED" / "LAUNCH"));
  EXPECT_EQ(launch_marker("OLD"), "2001-01-01");
}

TEST_F(LaunchApp, MissingDeploymentFolderIsReportedAndTheModuleStillStarts) {
  const fs::path exe = install_module("m.exe", "ELSEWHERE");
  const fs::path record = next_record();
  CaptureStdout();
  const auto result = launch_app({exe.string(), "u", "p", "GONE"}, root_text());
  EXPECT_EQ(GetCapturedStdout(), "launching GONE\nCreation " +
                                     (root_ / "GONE" / "LAUNCH").string() +
                                     "\nErreur lors de la création du fichier LAUNCH: No such file "
                                     "or directory\n");
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(wait_for_record(record).size(), 6u);
  EXPECT_FALSE(fs::exists(root_ / "GONE"));
}

TEST_F(LaunchApp, NamesThatLeaveTheRootAreRefusedBeforeAnythingHappens) {
  const fs::path exe = install_module("m.exe");
  fs::create_directories(root_ / "inner" / "x");
  using namespace std::string_literals;
  for (const std::string& name :
       std::vector<std::string>{"../outside", "inner/x", "inner\\x", ".", "..", "C:x", "a\0b"s,
                                "..\0"s, ".D.installing-Ab12Cd"}) {
    const fs::path record = next_record();
    const auto result = launch_app({exe.string(), "u", "p", name}, root_text());
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_TRUE(result.error().starts_with("Invalid deployment name")) << result.error();
    EXPECT_FALSE(fs::exists(record)) << name;
  }
  EXPECT_FALSE(fs::exists(root_.parent_path() / "outside" / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_ / "inner" / "x" / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_ / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "LAUNCH"));

  // The empty name names the root itself, which holds no PACK: it gets no LAUNCH, and the module
  // starts.
  const fs::path record = next_record();
  EXPECT_TRUE(launch_app({exe.string(), "u", "p", ""}, root_text()).has_value());
  EXPECT_EQ(wait_for_record(record).size(), 6u);
  EXPECT_FALSE(fs::exists(root_ / "LAUNCH"));
}

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && state == "Z")
      ++zombies;
  }
  return zombies;
}

TEST_F(LaunchApp, EndedModulesLeaveNoZombie) {
  const fs::path exe = install_module("m.exe");
  for (int i = 0; i < 3; ++i) {
    const fs::path record = next_record();
    ASSERT_TRUE(launch_app({exe.string(), "u", "p", "D"}, root_text()).has_value());
    ASSERT_EQ(wait_for_record(record).size(), 6u);
  }
  // The modules have written their records and are ending; none may stay a zombie.
  int zombies = zombie_children();
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0);
}

TEST(LaunchAppCommand, ReadsItsFourStringArguments) {
  const auto command = launch_app_command("/nonexistent");
  const auto& body = std::get<ImmediateBody>(command.body);
  const auto result = body(
      Json{{"executablePath", "/x"}, {"username", "u"}, {"password", 5}, {"deploymentName", "D"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().get<std::string>().find("`password`"), std::string::npos)
      << result.error();
}

}  // namespace
}  // namespace launcher
