#include "platform/process.hpp"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The launcher's standard handles as inheritable copies made for one start, closed after it.
// Only these are listed for the new process to inherit: any other handle of the launcher that
// happens to be inheritable (the C runtime opens its files so, a download's tmp.zip among them)
// stays out of it, or a module would keep that file open and its folder could not be removed.
class StandardHandleCopies {
 public:
  StandardHandleCopies() {
    input_ = copy(::GetStdHandle(STD_INPUT_HANDLE));
    output_ = copy(::GetStdHandle(STD_OUTPUT_HANDLE));
    error_ = copy(::GetStdHandle(STD_ERROR_HANDLE));
  }
  ~StandardHandleCopies() {
    for (const HANDLE handle : copies_)
      ::CloseHandle(handle);
  }
  StandardHandleCopies(const StandardHandleCopies&) = delete;
  StandardHandleCopies& operator=(const StandardHandleCopies&) = delete;

  HANDLE input() const { return input_; }
  HANDLE output() const { return output_; }
  HANDLE error() const { return error_; }
  // The handles to inherit, each once (the same handle twice would fail the start).
  std::vector<HANDLE>& inherited() { return copies_; }

 private:
  // A launcher without a console has no standard handles: the module gets none either.
  HANDLE copy(HANDLE handle) {
    HANDLE copied = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copied, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
      return nullptr;
    }
    copies_.push_back(copied);
    return copied;
  }

  std::vector<HANDLE> copies_;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE error_ = nullptr;
};

// The attribute list that limits inheritance to `handles`.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
      return;
    list_ = list;
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     static_cast<void*>(handles.data()),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(std::exchange(list_, nullptr));
    }
  }
  ~InheritOnly() {
    if (list_ != nullptr)
      ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  // Nothing when the list could not be made.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

std::expected<void, std::string> start_process(const std::filesystem::path& program,
                                               std::span<const std::string> arguments,
                                               ProcessWindow window) {
  std::wstring line = command_line(arguments);
  // The standard handles are passed on explicitly, so that they reach the new process even when
  // the launcher itself has no console.
  StandardHandleCopies handles;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = handles.input();
  startup.StartupInfo.hStdOutput = handles.output();
  startup.StartupInfo.hStdError = handles.error();
  if (window == ProcessWindow::Hidden) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  const bool inherits = !handles.inherited().empty();
  std::optional<InheritOnly> inherit_only;
  if (inherits) {
    inherit_only.emplace(handles.inherited());
    if (inherit_only->get() == nullptr)
      return std::unexpected(system_error_text(::GetLastError()));
    startup.lpAttributeList = inherit_only->get();
  }
  PROCESS_INFORMATION process{};
  // The program file is named by itself (no search along the path, no extension added); no
  // environment and no folder are given, so the process has the launcher's.
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherits ? TRUE : FALSE,
                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                        &process)) {
    // The code as well as its text: support looks it up (1260 is a policy that blocks it, 225 a
    // virus scanner).
    const DWORD code = ::GetLastError();
    return std::unexpected("error " + std::to_string(code) + ": " + system_error_text(code));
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
