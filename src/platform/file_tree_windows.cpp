/*
 * Carries out the one-level file-tree steps by direct Win32 calls. Each step first turns away a
 * path past the system's limit, then hands the call the path's long_path form and turns a failure
 * into an error_code. Kinds come from attribute bits through kind_of, for a single path and for
 * listed entries alike. Listed paths are built on the caller's folder, not on the long form.
 */
#include "platform/file_tree.hpp"

#include <windows.h>

#include "platform/long_path.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// Must be called before another Win32 call can overwrite the thread's last error.
std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::error_code too_long() {
  return std::make_error_code(std::errc::filename_too_long);
}

// The second code comes when a folder on the way is missing, as for a\b\c without a\b.
bool means_missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The reparse bit is tested first because a link to a folder can carry the directory bit too:
// 0x410 (0x400 | 0x10) gives Link, which keeps remove_folder_tree from descending into the target.
EntryKind kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return EntryKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return EntryKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
    return EntryKind::Other;
  return EntryKind::File;
}

// The search of list_folder, closed on every way out.
struct FindHandle {
  explicit FindHandle(HANDLE value) : handle(value) {}
  // A copy would close the same search twice.
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle != INVALID_HANDLE_VALUE)
      ::FindClose(handle);
  }
  HANDLE handle;
};

}  // namespace

std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
  if (past_system_path_limit(path))
    return std::unexpected(too_long());
  const DWORD attributes = ::GetFileAttributesW(long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (means_missing(::GetLastError()))
      return EntryKind::Missing;
    return std::unexpected(last_error());
  }
  return kind_of(attributes);
}

std::expected<std::uint64_t, std::error_code> file_size_of(const fs::path& path) {
  if (past_system_path_limit(path))
    return std::unexpected(too_long());
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data) == 0)
    return std::unexpected(last_error());
  // Widened to 64 bits before the shift, since a 32-bit value cannot be shifted by 32: high 1 and
  // low 5 give 4294967301.
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const fs::path& folder) {
  if (past_system_path_limit(folder))
    return std::unexpected(too_long());
  const std::wstring pattern = long_path(folder).native() + L"\\*";
  WIN32_FIND_DATAW found{};
  FindHandle search{::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH)};
  if (search.handle == INVALID_HANDLE_VALUE)
    return std::unexpected(last_error());
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    // The continue goes to the loop's condition, so the next entry is still fetched.
    if (name == L"." || name == L"..")
      continue;
    entries.push_back({folder / fs::path(std::wstring(name)), kind_of(found.dwFileAttributes)});
  } while (::FindNextFileW(search.handle, &found));
  // FindNextFileW returns zero both at the end and on a failure; this code tells a whole list from
  // one broken off.
  if (::GetLastError() != ERROR_NO_MORE_FILES)
    return std::unexpected(last_error());
  return entries;
}

std::expected<bool, std::error_code> make_folder(const fs::path& folder) {
  if (past_system_path_limit(folder))
    return std::unexpected(too_long());
  if (::CreateDirectoryW(long_path(folder).c_str(), nullptr))
    return true;
  // Kept now, since entry_kind below makes calls that can replace the last error.
  const auto failure = last_error();
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    // A file or link of that name gives the same code, so the kind decides: only a real folder
    // answers false.
    if (auto kind = entry_kind(folder); kind && *kind == EntryKind::Folder)
      return false;
  }
  return std::unexpected(failure);
}

std::error_code remove_entry(const fs::path& path) {
  if (past_system_path_limit(path))
    return too_long();
  const fs::path form = long_path(path);
  const DWORD attributes = ::GetFileAttributesW(form.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return means_missing(::GetLastError()) ? std::error_code() : last_error();
  // A link to a folder is a folder entry itself: RemoveDirectoryW takes the link, not its target.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? ::RemoveDirectoryW(form.c_str()) != 0
                           : ::DeleteFileW(form.c_str()) != 0;
  return removed ? std::error_code() : last_error();
}

std::error_code move_entry(const fs::path& from, const fs::path& to) {
  if (past_system_path_limit(from) || past_system_path_limit(to))
    return too_long();
  // A folder is asked to move without MOVEFILE_REPLACE_EXISTING: with it, a folder already at
  // `to` answers access denied rather than that it exists.
  const fs::path source = long_path(from);
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Without MOVEFILE_COPY_ALLOWED, a file's move to another volume fails rather than turning into
  // a copy.
  if (!::MoveFileExW(source.c_str(), long_path(to).c_str(), folder ? 0 : MOVEFILE_REPLACE_EXISTING))
    return last_error();
  return {};
}

}  // namespace launcher
