#include "platform/self_executable.hpp"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/wide_text.hpp"

namespace launcher {

namespace {

std::string last_error(const std::string& what) {
  return what + ": " + system_error_text(::GetLastError());
}

}  // namespace

std::string_view update_target() {
  return "windows-x86_64";
}

std::string_view update_package_entry_name() {
  return "ornevaldis-launcher.exe";
}

unsigned long current_process_id() {
  return ::GetCurrentProcessId();
}

std::expected<std::filesystem::path, std::string> running_executable() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return std::unexpected(last_error("cannot find the running executable"));
    if (length < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);  // truncated: try again with room for a longer path
  }
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& target) {
  // Staged in the target's own folder, so that the final move stays on one volume and is a
  // rename. A running executable cannot be overwritten on Windows, but it can be renamed over
  // when it is not the running one.
  const std::filesystem::path folder = target.parent_path().empty() ? L"." : target.parent_path();
  wchar_t staging[MAX_PATH];
  if (::GetTempFileNameW(folder.c_str(), L"upd", 0, staging) == 0)
    return std::unexpected(last_error("cannot stage the new executable"));
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    ::DeleteFileW(staging);
    return std::unexpected(std::move(error));
  };
  if (!::CopyFileW(replacement.c_str(), staging, FALSE))
    return fail(last_error("cannot copy " + utf8_from_wide(replacement.native())));
  if (!::MoveFileExW(staging, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(last_error("cannot replace " + utf8_from_wide(target.native())));
  return {};
}

// Called from a worker thread (the self-update's task): ExitProcess there would run every DLL's
// detach code while other threads may hold the loader lock, which can deadlock. TerminateProcess
// runs none of it, so the output is flushed first.
void end_process_now(int status) {
  std::fflush(nullptr);
  if (!::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status)))
    ::ExitProcess(static_cast<UINT>(status));  // not expected: the process may end itself
  // Termination is under way and takes this thread with the others.
  for (;;)
    ::Sleep(INFINITE);
}

}  // namespace launcher
