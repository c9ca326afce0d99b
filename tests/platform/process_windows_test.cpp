// Module start on Windows: the command line given to CreateProcessW must split back into exactly
// the argument vector, whatever the texts hold, and the module gets the launcher's folder and
// environment. The started program (module_recorder) reports what it received.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "core/utf8_path.hpp"
#include "deployments/date_text.hpp"
#include "deployments/launch_app.hpp"
#include "platform/process.hpp"
#include "support/module_record.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

class ModuleStart : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = testing::test_program("module_recorder");
    ASSERT_TRUE(fs::exists(recorder_)) << utf8_of(recorder_);
  }

  // Points the next started recorder at a new record file.
  fs::path next_record() {
    const fs::path record = temp_.path() / ("record-" + std::to_string(++records_));
    ::SetEnvironmentVariableW(L"MODULE_RECORD", record.c_str());
    return record;
  }

  // The recorder's folder, then its arguments. Waits until the record can be read whole (it is
  // renamed into place once written; under a loaded Wine the new name may show before it opens).
  testing::TempFolder temp_;
  fs::path recorder_;
  int records_ = 0;
};

TEST_F(ModuleStart, CommandLineSplitsBackIntoTheExactArguments) {
  const std::string folder = utf8_of(fs::current_path());
  const struct {
    std::string user, password;
  } cases[] = {
      {"u", "p"},
      {"jean dupont", "pass with  two spaces"},
      {"u", ""},
      {"", ""},
      {"tab\there", " leading and trailing "},
      {"quote\"inside", "\"quoted\""},
      {"back\\slash", "trailing backslash\\"},
      {R"(two\\"before a quote)", R"(\\\)"},
      {R"(a\\"b)", R"(\"\)"},
      {R"(C:\\ORNEVALDIS\deployments\)", R"(\\server\share\)"},
      {"Zoë Ångström", "пароль 密码 😀"},
  };
  for (const auto& c : cases) {
    const fs::path record = next_record();
    const std::vector<std::string> arguments{utf8_of(recorder_), "--usr", c.user, "--pwd",
                                             c.password};
    const auto started = start_process(recorder_, arguments);
    ASSERT_TRUE(started) << started.error();
    std::vector<std::string> expected{folder};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(testing::wait_for_module_record(record), expected) << c.user << " / " << c.password;
  }
}

// The page sends paths under the deployments root with its doubled backslash; deployment names may
// hold any letter. The module is found (".exe" added), started with the path text exactly as sent,
// and the marker lands in the deployment's own folder.
TEST_F(ModuleStart, LaunchFollowsDoubledBackslashesAndNonAsciiNames) {
  const std::string name = "Déploiement été Ω";
  const fs::path root = temp_.path() / L"deployments";
  const fs::path pack = root / path_from_utf8(name) / L"PACK";
  fs::create_directories(pack);
  fs::copy_file(recorder_, pack / L"module.exe");

  const std::string root_text = utf8_of(temp_.path()) + R"(\\deployments\)";
  const LaunchRequest request{.executable_path = root_text + name + "\\PACK\\module",
                              .username = "élise",
                              .password = "mot de passe",
                              .deployment_name = name};
  const fs::path record = next_record();
  const auto launched = launch_app(request, root_text);
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(testing::wait_for_module_record(record),
            (std::vector<std::string>{utf8_of(fs::current_path()), request.executable_path, "--usr",
                                      "élise", "--pwd", "mot de passe"}));
  EXPECT_EQ(testing::read_file(root / path_from_utf8(name) / L"LAUNCH"),
            format_date(local_today()));
}

// The module gets the launcher's standard handles and no other: a file the launcher has open
// through the C runtime (whose handles are inheritable), as a download's tmp.zip is, goes with its
// folder once the launcher closes it, while the module still runs.
TEST_F(ModuleStart, InheritsTheStandardHandlesAndNoOther) {
  const fs::path work = temp_.path() / L"work";
  testing::write_file(work / L"tmp.zip", "part of an archive");
  std::ifstream open_file(work / L"tmp.zip", std::ios::binary);
  ASSERT_TRUE(open_file.is_open());

  const fs::path output = temp_.path() / L"output.txt";
  const HANDLE output_file =
      ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output_file, INVALID_HANDLE_VALUE);
  const fs::path release = temp_.path() / L"release";
  const fs::path record = next_record();
  const HANDLE own_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, output_file);
  ::SetEnvironmentVariableW(L"MODULE_STAY_UNTIL", release.c_str());
  const auto started = start_process(recorder_, std::vector<std::string>{utf8_of(recorder_)});
  ::SetEnvironmentVariableW(L"MODULE_STAY_UNTIL", nullptr);
  ::SetStdHandle(STD_OUTPUT_HANDLE, own_output);
  ::CloseHandle(output_file);
  ASSERT_TRUE(started) << started.error();
  ASSERT_FALSE(testing::wait_for_module_record(record).empty());

  open_file.close();
  std::error_code error;
  fs::remove_all(work, error);
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(testing::read_file(output), "module_recorder running\r\n");
  testing::write_file(release, "");
}

TEST_F(ModuleStart, MissingProgramIsReportedNotStarted) {
  const fs::path missing = temp_.path() / L"absent.exe";
  const std::vector<std::string> arguments{utf8_of(missing), "--usr", "u", "--pwd", "p"};
  const auto started = start_process(missing, arguments);
  ASSERT_FALSE(started);
  // The system's code and its text, which support looks up.
  EXPECT_EQ(started.error().rfind("error 2: ", 0), 0u) << started.error();

  const auto launched = launch_app({.executable_path = utf8_of(missing),
                                    .username = "u",
                                    .password = "p",
                                    .deployment_name = "D"},
                                   utf8_of(temp_.path()) + "\\");
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "Failed to launch application.");
}

}  // namespace
}  // namespace launcher
