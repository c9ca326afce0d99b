// The hand-over to the real Windows Installer: the system's msiexec, started by the installer on
// a package the build made with wixl (tests/update/probe_package/), installs it, and its file
// lands under Program Files.

#include <windows.h>

#include <tlhelp32.h>  // after windows.h, which it needs

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "core/utf8_path.hpp"
#include "platform/process.hpp"
#include "support/environment.hpp"
#include "support/platform_facts.hpp"
#include "update/msiexec_installer.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

const fs::path kProbePackage = LAUNCHER_BINARY_DIR "/update-probe.msi";
constexpr wchar_t kProbeProductCode[] = L"{7D1F4A26-93C5-4B0E-A8E2-3C6B9F0D5E41}";

// Waits for the processes this one started (msiexec here) to end and gives their exit codes.
std::vector<DWORD> wait_for_children() {
  std::vector<DWORD> codes;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return codes;
  PROCESSENTRY32W entry{.dwSize = sizeof(PROCESSENTRY32W)};
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != ::GetCurrentProcessId())
      continue;
    const HANDLE child =
        ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (child == nullptr)
      continue;  // it ended already
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(child, 120'000) == WAIT_OBJECT_0)
      ::GetExitCodeProcess(child, &code);
    codes.push_back(code);
    ::CloseHandle(child);
  }
  ::CloseHandle(snapshot);
  return codes;
}

// Runs the system's msiexec with `arguments` and waits for it.
void run_msiexec(const std::wstring& arguments) {
  const fs::path msiexec = *system_program("msiexec.exe");
  std::wstring line = L"\"" + msiexec.native() + L"\" " + arguments;
  STARTUPINFOW startup{.cb = sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(msiexec.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
  ::WaitForSingleObject(process.hProcess, 120'000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

fs::path program_files() {
  wchar_t folder[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
  return std::wstring(folder, length);
}

class WindowsInstallerHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProbePackage)) << utf8_of(kProbePackage);
    remove_probe();
    temp_variable_.emplace(std::string(testing::platform_facts().temp_folder_variable),
                           utf8_of(temp_.path()));
  }
  void TearDown() override { remove_probe(); }

  // A probe left by an earlier run is removed, quietly; one that is not installed stays so.
  static void remove_probe() { run_msiexec(L"/x " + std::wstring(kProbeProductCode) + L" /qn"); }

  testing::TempFolder work_;
  testing::TempFolder temp_;
  std::optional<testing::ScopedEnvironment> temp_variable_;
};

TEST_F(WindowsInstallerHandOver, TheSystemsMsiexecInstallsThePackage) {
  const fs::path installed = program_files() / L"Ornevaldis Update Probe" / L"marker.txt";
  ASSERT_FALSE(fs::exists(installed));
  const fs::path zip = work_.path() / "update.zip";
  testing::write_zip(zip, {{"Ornevaldis Launcher 1.6.8.msi", testing::read_file(kProbePackage)}});

  const auto msiexec = system_program("msiexec.exe");
  ASSERT_TRUE(msiexec.has_value()) << msiexec.error();
  MsiexecInstaller installer(*msiexec, InstallScope::PerMachine);
  const auto handed_over = installer.install(zip);
  ASSERT_TRUE(handed_over.has_value()) << handed_over.error();

  EXPECT_EQ(wait_for_children(), std::vector<DWORD>{0});
  EXPECT_EQ(testing::read_file(installed),
            testing::read_file(LAUNCHER_SOURCE_DIR "/tests/update/probe_package/marker.txt"));
}

}  // namespace
}  // namespace launcher
