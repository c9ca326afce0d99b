#include "platform/process.hpp"

#include <windows.h>

#include "platform/wide_text.hpp"

namespace launcher {

namespace {

// Appends one argument by the convention that the Microsoft C runtime and CommandLineToArgvW
// parse back: quoted when empty or holding a blank; a double quote is escaped with a backslash,
// and the backslashes right before a double quote or before the closing quote are doubled
// (elsewhere backslashes stand for themselves).
void append_argument(std::wstring& line, std::wstring_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(L" \t") != std::wstring_view::npos;
  if (quoted)
    line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      if (c == L'"')
        line.append(backslashes + 1, L'\\');
      backslashes = 0;
    }
    line += c;
  }
  if (quoted) {
    line.append(backslashes, L'\\');
    line += L'"';
  }
}

// The first element is always quoted and taken literally: for the program's name the parsers
// read everything up to the next double quote, with no escapes.
std::wstring command_line(std::span<const std::string> arguments) {
  std::wstring line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring argument = wide_from_utf8(arguments[i]);
    if (i == 0) {
      line += L'"' + argument + L'"';
      continue;
    }
    line += L' ';
    append_argument(line, argument);
  }
  return line;
}

}  // namespace

std::expected<void, std::string> start_process(const std::filesystem::path& program,
                                               std::span<const std::string> arguments,
                                               ProcessWindow window) {
  std::wstring line = command_line(arguments);
  // The standard handles are passed on explicitly, so that they reach the new process even when
  // the launcher itself has no console.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (window == ProcessWindow::hidden) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION process{};
  // The program file is named by itself (no search along the path, no extension added); no
  // environment and no folder are given, so the process has the launcher's.
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return std::unexpected(system_error_text(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return {};
}

std::expected<std::filesystem::path, std::string> system_program(std::string_view name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return std::unexpected("cannot find the system folder: " + system_error_text(::GetLastError()));
  return std::filesystem::path(std::wstring(folder, length)) / wide_from_utf8(name);
}

}  // namespace launcher
