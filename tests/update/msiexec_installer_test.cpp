// The hand-over to the Windows Installer: the package's one ".msi" entry is taken out to a place
// of its own and msiexec is started on it with exactly the installer's arguments for the
// launcher's installation context; a package without exactly one safe ".msi" starts nothing and
// leaves nothing. The stand-in module (module_recorder) plays msiexec and records what it was
// started with.

#include "update/msiexec_installer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "archive/zip_fixture.hpp"
#include "core/utf8_path.hpp"
#include "support/environment.hpp"
#include "support/module_record.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

const std::string kMsiBytes = "not really a Windows Installer database, but its bytes";

class MsiexecHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(recorder_)) << utf8_of(recorder_);
    // The package goes to the temporary folder: a private one shows what is left there.
    temp_variable_.emplace(std::string(testing::platform_facts().temp_folder_variable),
                           utf8_of(temp_.path()));
  }

  fs::path package(const std::vector<testing::ZipEntrySpec>& entries) const {
    const fs::path zip = work_.path() / "ornevaldis-update-download.zip";
    testing::write_zip(zip, entries);
    return zip;
  }

  testing::TempFolder work_;
  testing::TempFolder temp_;
  const fs::path recorder_ = testing::test_program("module_recorder");
  std::optional<testing::ScopedEnvironment> temp_variable_;
};

TEST_F(MsiexecHandOver, StartsMsiexecOnTheTakenOutPackageWithExactlyItsArguments) {
  const struct {
    InstallScope scope;
    std::vector<std::string> context;
  } cases[] = {
      {InstallScope::PerUser, {"ALLUSERS=2", "MSIINSTALLPERUSER=1"}},
      {InstallScope::PerMachine, {"ALLUSERS=1"}},
  };
  for (const auto& c : cases) {
    const fs::path record = work_.path() / "record";
    fs::remove(record);
    testing::ScopedEnvironment record_variable("MODULE_RECORD", utf8_of(record));
    const fs::path zip = package({{"release/", ""},
                                  {"release/notes.txt", "what changed"},
                                  {"release/Ornevaldis Launcher 1.6.8.msi", kMsiBytes}});

    MsiexecInstaller installer(recorder_, c.scope);
    const auto installed = installer.install(zip);
    ASSERT_TRUE(installed.has_value()) << installed.error();

    const std::vector<std::string> seen = testing::wait_for_module_record(record);
    ASSERT_GE(seen.size(), 4u);
    const fs::path msi = path_from_utf8(seen[3]);
    std::vector<std::string> expected = {utf8_of(recorder_), "/i", utf8_of(msi), "/passive",
                                         "/promptrestart"};
    expected.insert(expected.end(), c.context.begin(), c.context.end());
    expected.emplace_back("OPEN_AFTER_INSTALL=1");
    EXPECT_EQ(std::vector(seen.begin() + 1, seen.end()), expected);
    // In a folder of its own under the temporary folder, which stays for msiexec to read.
    EXPECT_EQ(msi.filename(), "Ornevaldis Launcher 1.6.8.msi");
    EXPECT_EQ(msi.parent_path().parent_path(), temp_.path());
    EXPECT_EQ(testing::read_file(msi), kMsiBytes);
  }
}

// A launcher inside the user's profile was installed for that user; anywhere else, for the machine.
TEST(InstallScopeOf, PerUserExactlyInsideTheProfile) {
  const struct {
    const char* executable;
    const char* profile;
    InstallScope scope;
  } cases[] = {
      {"/home/ada/AppData/Local/Programs/Ornevaldis Launcher/ornevaldis-launcher.exe", "/home/ada",
       InstallScope::PerUser},
      {"/HOME/Ada/Programs/launcher.exe", "/home/ada/", InstallScope::PerUser},
      {"/home/ada/../ada/Programs/launcher.exe", "/home/ada", InstallScope::PerUser},
      {"/Program Files/Ornevaldis Launcher/ornevaldis-launcher.exe", "/home/ada",
       InstallScope::PerMachine},
      {"/home/adam/Programs/launcher.exe", "/home/ada", InstallScope::PerMachine},
      {"/home/ada", "/home/ada", InstallScope::PerMachine},
      {"/home/ada/../bob/launcher.exe", "/home/ada", InstallScope::PerMachine},
      {"/home/ada/launcher.exe", "", InstallScope::PerMachine},
  };
  for (const auto& c : cases)
    EXPECT_EQ(install_scope_of(c.executable, c.profile), c.scope)
        << c.executable << " in " << c.profile;
}

TEST_F(MsiexecHandOver, APackageWithoutExactlyOneSafeMsiStartsNothing) {
  const struct {
    const char* name;
    std::vector<testing::ZipEntrySpec> entries;
    std::string error;
  } cases[] = {
      {"no package",
       {{"ornevaldis-launcher.exe", "MZ"}, {"setup.msi/", ""}},
       "the package holds no Windows Installer package (.msi)"},
      {"two packages",
       {{"launcher.msi", kMsiBytes}, {"extra/Other.MSI", kMsiBytes}},
       "the package holds more than one Windows Installer package (.msi)"},
      {"a name leaving the folder",
       {{"../launcher.msi", kMsiBytes}},
       "the package holds an entry with an unsafe name: ../launcher.msi"},
      {"beside a safe one",
       {{"launcher.msi", kMsiBytes}, {"/tmp/launcher.msi", kMsiBytes}},
       "the package holds an entry with an unsafe name: /tmp/launcher.msi"},
  };
  // Had msiexec been started, the error would say that it cannot be.
  MsiexecInstaller installer(work_.path() / "no-such-msiexec", InstallScope::PerUser);
  for (const auto& c : cases) {
    const auto installed = installer.install(package(c.entries));
    EXPECT_EQ(installed, std::unexpected(c.error)) << c.name;
    EXPECT_TRUE(fs::is_empty(temp_.path())) << c.name;
  }

  // A program that cannot be started: the package taken out for it is removed again.
  const auto installed = installer.install(package({{"launcher.msi", kMsiBytes}}));
  ASSERT_FALSE(installed.has_value());
  EXPECT_TRUE(installed.error().starts_with("cannot start ")) << installed.error();
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

}  // namespace
}  // namespace launcher
