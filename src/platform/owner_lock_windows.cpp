// Owner locks on Windows, which has two kinds of lock that end with the handle holding them (and
// so with the process, however it ends), one for each kind of object:
// - a file is locked with LockFileEx, exclusively and without waiting, on one byte far past any
//   content, so that the content itself stays readable and writable by others;
// - a folder has no bytes to lock: its lock is the share mode of the handle. The owner opens it
//   with write access (FILE_ADD_FILE) while refusing to share write access, so any second owner's
//   identical open fails with a sharing violation; everything else goes on as usual, since
//   listing, creating or deleting its entries and renaming or deleting the folder itself never ask
//   for that access.
// Otherwise the handles share everything (reading, deleting, and a file's writing) and hold no
// delete access themselves, so that an owner stands in the way of no one but another owner. None
// is inherited by the processes the launcher starts.

#include "platform/owner_lock.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/try.hpp"
#include "platform/long_path.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

namespace {

// The byte a file's lock covers: beyond any real file's end, which Windows allows.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;

// FileDispositionInfoEx (Windows 10 1607 and later), which MinGW's header hides behind a version
// test that no _WIN32_WINNT value passes.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE as_handle(std::intptr_t value) {
  // A handle is kept as its number between calls; the cast back is how Windows means it to be.
  return reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr)
}

OwnerLockError failure(OwnerLockFailure reason, DWORD code) {
  return {.reason = reason, .text = system_error_text(code)};
}

bool is_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_DELETE_PENDING;
}

OwnerLockError open_failure(DWORD code) {
  return failure(is_missing(code) ? OwnerLockFailure::Missing : OwnerLockFailure::Failed, code);
}

OwnerLockError create_failure(DWORD code) {
  const bool exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
  return failure(exists ? OwnerLockFailure::Exists : OwnerLockFailure::Failed, code);
}

// The volume and file number of an open file: what tells two names of one file apart from two
// files.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  DWORD attributes = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index_high == other.index_high && index_low == other.index_low;
  }
};

bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info))
    return false;
  identity = {.volume = info.dwVolumeSerialNumber,
              .index_high = info.nFileIndexHigh,
              .index_low = info.nFileIndexLow,
              .attributes = info.dwFileAttributes};
  return true;
}

// Whether `path` still names the open file `handle` (without following a link at the path).
bool path_names(const std::filesystem::path& path, HANDLE handle) {
  // Attributes only: this open is compatible with every owner's share mode.
  const HANDLE named = ::CreateFileW(
      long_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE)
    return false;
  FileIdentity opened;
  FileIdentity found;
  const bool same = identify(handle, opened) && identify(named, found) && opened == found;
  ::CloseHandle(named);
  return same;
}

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

std::string last_error_text() {
  return system_error_text(::GetLastError());
}

// What take_file and take_folder accept: a file or a folder as asked, never a link.
[[nodiscard]] std::expected<void, OwnerLockError> check_kind(HANDLE handle, bool folder) {
  FileIdentity identity;
  if (!identify(handle, identity))
    return std::unexpected(failure(OwnerLockFailure::Failed, ::GetLastError()));
  if ((identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return std::unexpected(failure(OwnerLockFailure::Failed, ERROR_CANT_ACCESS_FILE));
  if (folder && (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::unexpected(failure(OwnerLockFailure::Failed, ERROR_DIRECTORY));
  return {};
}

}  // namespace

// A file's handle, opened just now: its byte lock is taken here. A folder's handle comes here
// already locked by its share mode.
std::expected<OwnerLock, OwnerLockError> OwnerLock::lock_opened(std::intptr_t handle,
                                                                const std::filesystem::path& path) {
  OwnerLock lock;
  lock.handle_ = handle;  // closed on every failure below
  FileIdentity identity;
  if (!identify(as_handle(handle), identity))
    return std::unexpected(failure(OwnerLockFailure::Failed, ::GetLastError()));
  if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    lock.locked_ = true;
  } else {
    OVERLAPPED position = at_offset(kLockOffset);
    if (::LockFileEx(as_handle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                     0, &position)) {
      lock.locked_ = true;
    } else if (const DWORD code = ::GetLastError(); code == ERROR_LOCK_VIOLATION) {
      return std::unexpected(failure(OwnerLockFailure::Held, code));
    }
    // Any other error: the file system has no byte locks, and the file stays open unlocked.
  }

  // Between the opening and the lock, the owner before may have deleted or replaced what the path
  // named (an owner deletes while it still holds the lock): then this lock is on a leftover.
  if (!path_names(path, as_handle(handle)))
    return std::unexpected(failure(OwnerLockFailure::Missing, ERROR_FILE_NOT_FOUND));
  return lock;
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::take_file(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(open_failure(::GetLastError()));
  OwnerLock opened;
  opened.handle_ = reinterpret_cast<std::intptr_t>(handle);
  TRY(check_kind(handle, false));
  return lock_opened(std::exchange(opened.handle_, -1), path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::take_folder(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(long_path(path).c_str(), FILE_ADD_FILE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION)
      return std::unexpected(failure(OwnerLockFailure::Held, code));
    return std::unexpected(open_failure(code));
  }
  OwnerLock opened;
  opened.handle_ = reinterpret_cast<std::intptr_t>(handle);
  TRY(check_kind(handle, true));
  return lock_opened(std::exchange(opened.handle_, -1), path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::create_file(const std::filesystem::path& path) {
  const HANDLE handle =
      ::CreateFileW(long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(create_failure(::GetLastError()));
  return lock_opened(reinterpret_cast<std::intptr_t>(handle), path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::create_folder(
    const std::filesystem::path& path) {
  if (!::CreateDirectoryW(long_path(path).c_str(), nullptr))
    return std::unexpected(create_failure(::GetLastError()));
  auto taken = take_folder(path);
  if (!taken && taken.error().reason == OwnerLockFailure::Held) {
    // Someone who sweeps abandoned folders took it in the instant before: it is theirs to remove.
    return std::unexpected(failure(OwnerLockFailure::Missing, ERROR_FILE_NOT_FOUND));
  }
  return taken;
}

std::expected<std::string, std::string> OwnerLock::read_start(std::size_t limit) const {
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(limit - filled, 1u << 30));
    OVERLAPPED position = at_offset(filled);
    DWORD got = 0;
    if (!::ReadFile(as_handle(handle_), bytes.data() + filled, chunk, &got, &position)) {
      if (::GetLastError() == ERROR_HANDLE_EOF)
        break;
      return std::unexpected(last_error_text());
    }
    if (got == 0)
      break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<void, std::string> OwnerLock::replace_content(std::string_view content) const {
  FILE_END_OF_FILE_INFO end{};
  if (!::SetFileInformationByHandle(as_handle(handle_), FileEndOfFileInfo, &end, sizeof end))
    return std::unexpected(last_error_text());
  std::size_t written = 0;
  while (written < content.size()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
    OVERLAPPED position = at_offset(written);
    DWORD put = 0;
    if (!::WriteFile(as_handle(handle_), content.data() + written, chunk, &put, &position))
      return std::unexpected(last_error_text());
    written += put;
  }
  return {};
}

std::expected<bool, std::string> OwnerLock::remove_file(const std::filesystem::path& path) const {
  // The file is opened again to be deleted: delete access on the held handle would keep out
  // everyone who opens without sharing deletion (the C runtime's fopen, for one). Deleting
  // through the new handle, once it is known to be the held file, deletes that file whatever
  // happens to the name meanwhile.
  const HANDLE named =
      ::CreateFileW(long_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (is_missing(code))
      return false;
    return std::unexpected(system_error_text(code));
  }
  std::expected<bool, std::string> removed = false;
  FileIdentity held;
  FileIdentity found;
  if (!identify(as_handle(handle_), held) || !identify(named, found)) {
    removed = std::unexpected(last_error_text());
  } else if (held == found) {
    // With POSIX semantics the name goes at once; where the file system lacks them, the file is
    // marked and goes when the last handle, the held one, is closed.
    FILE_DISPOSITION_INFO_EX posix{.Flags = FILE_DISPOSITION_FLAG_DELETE |
                                            FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    FILE_DISPOSITION_INFO marked{.DeleteFile = TRUE};
    if (::SetFileInformationByHandle(named, kFileDispositionInfoEx, &posix, sizeof posix) ||
        ::SetFileInformationByHandle(named, FileDispositionInfo, &marked, sizeof marked)) {
      removed = true;
    } else {
      removed = std::unexpected(last_error_text());
    }
  }
  ::CloseHandle(named);
  return removed;
}

void OwnerLock::release() {
  if (handle_ < 0)
    return;
  const HANDLE handle = as_handle(std::exchange(handle_, -1));
  if (locked_) {
    // Closing would drop a byte lock too, but Windows may take its time over it; unlocking first
    // frees it at once. (A folder's handle has no byte lock: the call fails and changes nothing.)
    OVERLAPPED position = at_offset(kLockOffset);
    ::UnlockFileEx(handle, 0, 1, 0, &position);
  }
  ::CloseHandle(handle);
  locked_ = false;
}

}  // namespace launcher
