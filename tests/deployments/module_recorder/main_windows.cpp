// A stand-in module for the launch and process tests. It writes to the file named by the variable
// MODULE_RECORD (inherited from the launcher) its current folder, then each element of its command
// line as CommandLineToArgvW splits it, each as UTF-8 followed by a NUL byte. The file is written
// under another name and renamed, so a test that sees it sees it whole.
// With MODULE_STAY_UNTIL set to a path, it also writes the line "module_recorder running" to its
// standard output first, and keeps running after the record until that path exists (at most a
// minute), as a module that stays open does.

#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t record[MAX_PATH];
  if (::GetEnvironmentVariableW(L"MODULE_RECORD", record, MAX_PATH) == 0)
    return 2;
  std::string content;
  wchar_t folder[MAX_PATH];
  content += ::GetCurrentDirectoryW(MAX_PATH, folder) != 0 ? utf8(folder) : "?";
  content.push_back('\0');
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr)
    return 3;
  for (int i = 0; i < count; ++i) {
    content += utf8(arguments[i]);
    content.push_back('\0');
  }
  ::LocalFree(static_cast<void*>(arguments));

  // Before the record: a test that has seen the record finds the line written.
  wchar_t release[MAX_PATH];
  const bool stays = ::GetEnvironmentVariableW(L"MODULE_STAY_UNTIL", release, MAX_PATH) != 0;
  DWORD written = 0;
  if (stays) {
    constexpr char kRunning[] = "module_recorder running\r\n";
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), kRunning, sizeof kRunning - 1, &written,
                nullptr);
  }

  const std::wstring partial = std::wstring(record) + L".partial";
  const HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 4;
  const BOOL ok =
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
  if (!ok || !::MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING))
    return 5;
  if (!stays)
    return 0;
  for (int i = 0; i < 6000 && ::GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++i)
    ::Sleep(10);
  return 0;
}
