#include "deployments/launch_app.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/launch_app_command.hpp"
#include "core/console.hpp"
#include "core/json.hpp"
#include "core/utf8_path.hpp"
#include "deployments/date_text.hpp"
#include "deployments/launch_fixture.hpp"
#include "support/captured_output.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

using LaunchApp = testing::LaunchFixture;

// The credentials hold spaces, a tab, quotes, backslashes and an empty string, which get lost,
// split or merged when a command line is quoted wrongly.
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
    // A new record file per case keeps one case from reading the record of the case before it.
    const fs::path record = next_record();
    ASSERT_TRUE(launch_app({utf8_of(exe), c.username, c.password, "D"}, root_text()).has_value());
    const auto got = testing::wait_for_module_record(record);
    // The record starts with the working folder, which the module shares with this process,
    // followed by its five arguments, the program path being the first. The deployment name is not
    // passed on.
    const std::vector<std::string> expected{
        utf8_of(fs::current_path()), utf8_of(exe), "--usr", c.username, "--pwd", c.password};
    EXPECT_EQ(got, expected) << c.password;
  }
  EXPECT_EQ(launch_marker(), format_date(local_today()));
}

TEST_F(LaunchApp, ExeSuffixRule) {
  const fs::path with_exe = install_module("tool.exe");
  const fs::path upper = install_module("UPPER.EXE");
  const fs::path plain = install_module("plain");
  EXPECT_EQ(module_program_file(utf8_of(upper)), upper);
  EXPECT_EQ(module_program_file(utf8_of(plain)), plain);
  const std::string without_suffix = utf8_of(with_exe.parent_path() / "tool");
  EXPECT_EQ(module_program_file(without_suffix), with_exe);
  // With neither "nowhere" nor "nowhere.exe" on disk, the path comes back unchanged.
  EXPECT_EQ(module_program_file("nowhere"), fs::path("nowhere"));

  // The file with ".exe" is started, under the path exactly as the page gave it.
  const fs::path record = next_record();
  ASSERT_TRUE(launch_app({without_suffix, "u", "p", "D"}, root_text()).has_value());
  // Entry 0 is the working folder, so entry 1 is the program path as the module saw it: without
  // ".exe", although tool.exe is what ran.
  EXPECT_EQ(testing::wait_for_module_record(record).at(1), without_suffix);
}

TEST_F(LaunchApp, MissingExecutableFailsAfterTheDateIsRecorded) {
  fs::create_directories(root_ / "D" / "PACK");
  // The old date shows that the launch replaces an existing marker, even though starting the
  // module then fails.
  std::ofstream(root_ / "D" / "LAUNCH") << "2001-01-01";
  std::vector<std::string> logged;
  set_diagnostic_log([&logged](std::string_view line) { logged.emplace_back(line); });
  testing::CapturedOutput captured_stdout;
  const fs::path absent = root_ / "D" / "PACK" / "absent.exe";
  const auto result = launch_app({utf8_of(absent), "u", "secret", "D"}, root_text());
  // The callback refers to the local `logged`, so it is removed before that vector goes out of
  // scope.
  set_diagnostic_log({});
  EXPECT_EQ(captured_stdout.take(), "launching D\n");
  EXPECT_EQ(result, std::unexpected(std::string("Failed to launch application.")));
  // The log alone gets the system's reason, and never the arguments.
  const std::string reason_line = "Cannot start " + utf8_of(absent) + ": ";
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "launching D");
  EXPECT_EQ(logged[1].substr(0, reason_line.size()), reason_line);
  // More than five characters must follow the prefix, so a line that ends without a reason fails
  // here.
  EXPECT_GT(logged[1].size(), reason_line.size() + 5) << logged[1];
  EXPECT_EQ(logged[1].find("secret"), std::string::npos);
  EXPECT_EQ(launch_marker(), format_date(local_today()));

  // Neither a folder nor a file that is no program (nor executable) can be started.
  std::ofstream(root_ / "D" / "data.exe") << "not a program";
  for (const fs::path& path : {root_ / "D", root_ / "D" / "data.exe"}) {
    EXPECT_EQ(launch_app({utf8_of(path), "u", "p", "D"}, root_text()),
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
    testing::CapturedOutput captured_stdout;
    const auto result =
        launch_app({utf8_of(root_ / name / "PACK" / "m.exe"), "u", "p", name}, root_text());
    EXPECT_EQ(captured_stdout.take(), "launching " + name + "\n");
    EXPECT_EQ(result, std::unexpected(std::string("Failed to launch application.")));
  }
  // EMPTIED had no marker and must not gain one; OLD had one and must keep its old date.
  EXPECT_FALSE(fs::exists(root_ / "EMPTIED" / "LAUNCH"));
  EXPECT_EQ(launch_marker("OLD"), "2001-01-01");
}

TEST_F(LaunchApp, MissingDeploymentFolderIsReportedAndTheModuleStillStarts) {
  // The module is installed under another deployment, so it can start although the folder GONE,
  // named in the launch, does not exist.
  const fs::path exe = install_module("m.exe", "ELSEWHERE");
  const fs::path record = next_record();
  testing::CapturedOutput captured_stdout;
  const auto result = launch_app({utf8_of(exe), "u", "p", "GONE"}, root_text());
  EXPECT_EQ(captured_stdout.take(),
            "launching GONE\nCreation " + utf8_of(root_ / "GONE" / "LAUNCH") +
                "\nErreur lors de la création du fichier LAUNCH: No such file "
                "or directory\n");
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(testing::wait_for_module_record(record).size(), 6u);
  EXPECT_FALSE(fs::exists(root_ / "GONE"));
}

TEST_F(LaunchApp, NamesThatLeaveTheRootAreRefusedBeforeAnythingHappens) {
  const fs::path exe = install_module("m.exe");
  // inner/x really exists, so its refusal comes from the name and not from a missing folder.
  fs::create_directories(root_ / "inner" / "x");
  using namespace std::string_literals;
  // The `s` suffix keeps the embedded nulls: "..\0"s has three characters, and would read as ".."
  // if cut at the null.
  for (const std::string& name :
       std::vector<std::string>{"../outside", "inner/x", "inner\\x", ".", "..", "C:x", "a\0b"s,
                                "..\0"s, ".D.installing-Ab12Cd"}) {
    const fs::path record = next_record();
    const auto result = launch_app({utf8_of(exe), "u", "p", name}, root_text());
    ASSERT_FALSE(result.has_value()) << name;
    EXPECT_TRUE(result.error().starts_with("Invalid deployment name")) << result.error();
    EXPECT_FALSE(fs::exists(record)) << name;
  }
  // These are the places where a marker would land if a name such as "../outside", "inner/x", "."
  // or ".." were joined to the root.
  EXPECT_FALSE(fs::exists(root_.parent_path() / "outside" / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_ / "inner" / "x" / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_ / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_.parent_path() / "LAUNCH"));

  // The empty name names the root itself, which holds no PACK: it gets no LAUNCH, and the module
  // starts.
  const fs::path record = next_record();
  EXPECT_TRUE(launch_app({utf8_of(exe), "u", "p", ""}, root_text()).has_value());
  EXPECT_EQ(testing::wait_for_module_record(record).size(), 6u);
  EXPECT_FALSE(fs::exists(root_ / "LAUNCH"));
}

TEST(LaunchAppCommand, ReadsItsFourStringArguments) {
  const auto command = launch_app_command("/nonexistent");
  // std::get throws if the command holds another kind of body, which fails the test.
  const auto& body = std::get<ImmediateBody>(command.body);
  // Only the password has the wrong type, a number, so the error must name that field.
  const auto result = body(
      Json{{"executablePath", "/x"}, {"username", "u"}, {"password", 5}, {"deploymentName", "D"}});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().get<std::string>().find("`password`"), std::string::npos)
      << result.error();
}

}  // namespace
}  // namespace launcher
