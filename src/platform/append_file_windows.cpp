#include "platform/append_file.hpp"

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/wide_text.hpp"

namespace launcher {

namespace {

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// One byte far past any content, locked around each write (see write()).
constexpr std::uint64_t kTurnOffset = std::uint64_t{1} << 62;
constexpr int kTurnTries = 64;

OVERLAPPED turn_position() {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(kTurnOffset);
  position.OffsetHigh = static_cast<DWORD>(kTurnOffset >> 32);
  return position;
}

// The turn of one writer among the processes appending to the file. Windows itself appends each
// write as one piece; Wine puts a write at the end it has just looked up, so that two processes
// at once could write over each other. A writer holds the turn for one write only, so it is
// waited for a few milliseconds at most: a process that is stuck holding it gets its line
// written without the turn rather than make this one wait.
class WriteTurn {
 public:
  explicit WriteTurn(HANDLE file) : file_(file) {
    for (int tries = 0; tries < kTurnTries; ++tries) {
      OVERLAPPED position = turn_position();
      if (::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &position)) {
        held_ = true;
        return;
      }
      if (::GetLastError() != ERROR_LOCK_VIOLATION)
        return;
      ::Sleep(tries < 8 ? 0 : 1);
    }
  }
  ~WriteTurn() {
    if (!held_)
      return;
    OVERLAPPED position = turn_position();
    ::UnlockFileEx(file_, 0, 1, 0, &position);
  }
  WriteTurn(const WriteTurn&) = delete;
  WriteTurn& operator=(const WriteTurn&) = delete;

 private:
  HANDLE file_;
  bool held_ = false;
};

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
  const WriteTurn turn(as_handle(handle_));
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
