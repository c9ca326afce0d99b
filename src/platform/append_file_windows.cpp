#include "platform/append_file.hpp"

#include <windows.h>

#include <utility>

#include "platform/wide_text.hpp"

namespace launcher {

namespace {

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::expected<AppendFile, std::string> AppendFile::open(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end of the file,
  // as one piece, whoever else appends. Every share mode, so that other launchers append too and
  // whichever rotates the log may rename the file while this one holds it.
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(system_error_text(::GetLastError()));
  AppendFile file;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  return file;
}

bool AppendFile::write(std::string_view bytes) const {
  if (handle_ == -1)
    return false;
  DWORD written = 0;
  return ::WriteFile(as_handle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) != FALSE &&
         written == bytes.size();
}

std::expected<std::uint64_t, std::string> AppendFile::size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(as_handle(handle_), &size))
    return std::unexpected(system_error_text(::GetLastError()));
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool AppendFile::is_at(const std::filesystem::path& path) const {
  BY_HANDLE_FILE_INFORMATION open_file{};
  if (!::GetFileInformationByHandle(as_handle(handle_), &open_file))
    return false;
  const HANDLE named_handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named_handle == INVALID_HANDLE_VALUE)
    return false;
  BY_HANDLE_FILE_INFORMATION named{};
  const bool found = ::GetFileInformationByHandle(named_handle, &named) != FALSE;
  ::CloseHandle(named_handle);
  return found && same_file(open_file, named);
}

void AppendFile::close() {
  if (handle_ != -1)
    ::CloseHandle(as_handle(std::exchange(handle_, -1)));
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return std::unexpected(system_error_text(::GetLastError()));
  return {};
}

}  // namespace launcher
