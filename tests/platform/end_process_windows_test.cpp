// end_process_now on Windows, as the self-update calls it from a worker thread: the process ends
// with the status given, and what it wrote to standard output before is not lost (the process is
// ended without the C runtime's own clean-up, so the output must be flushed first).

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(EndProcessNow, FromAWorkerThreadEndsWithTheStatusAndTheOutputWritten) {
  const fs::path program = testing::test_program("process_ender");
  ASSERT_TRUE(fs::exists(program));
  testing::TempFolder temp;
  const fs::path output = temp.path() / L"output.txt";
  SECURITY_ATTRIBUTES inheritable{.nLength = sizeof(SECURITY_ATTRIBUTES),
                                  .lpSecurityDescriptor = nullptr,
                                  .bInheritHandle = TRUE};
  const HANDLE output_file = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(output_file, INVALID_HANDLE_VALUE);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output_file;
  startup.hStdError = output_file;
  PROCESS_INFORMATION process{};
  std::wstring line = L"\"" + program.wstring() + L"\"";
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
  ::CloseHandle(output_file);
  ASSERT_TRUE(started);
  const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  ASSERT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(testing::read_file(output), "written before the end\r\n");
}

}  // namespace
}  // namespace launcher
