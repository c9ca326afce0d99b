/*
 * Starts a program with CreateProcessW and ends it with TerminateProcess. process_ holds the
 * process handle from the start until kill() closes it; -1 means there is none.
 */
#include <windows.h>

#include <stdexcept>

#include "support/child_process.hpp"

namespace launcher::testing {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder) {
  // ASCII arguments without blanks or quotes need no quoting; the program's name is quoted.
  std::wstring line = L"\"" + program.native() + L"\"";
  // Program C:\t\a.exe with the arguments x and y gives "C:\t\a.exe" x y.
  for (const auto& argument : arguments)
    line += L" " + std::wstring(argument.begin(), argument.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.c_str(), &startup, &started)) {
    throw std::runtime_error("cannot start " + program.string());
  }
  ::CloseHandle(started.hThread);
  process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
}

ChildProcess::~ChildProcess() {
  kill();
}

void ChildProcess::kill() {
  if (process_ == -1)
    return;
  // TerminateProcess can return before the process is gone, so the wait has to follow it, with the
  // handle still open.
  auto* const process = reinterpret_cast<HANDLE>(process_);
  // Cleared so that the destructor after an explicit kill() does not use a closed handle.
  process_ = -1;
  ::TerminateProcess(process, 9);
  ::WaitForSingleObject(process, INFINITE);
  ::CloseHandle(process);
}

}  // namespace launcher::testing
