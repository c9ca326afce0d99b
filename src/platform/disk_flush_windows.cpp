#include "platform/disk_flush.hpp"

#include <windows.h>

#include <ranges>
#include <system_error>
#include <vector>

#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// FlushFileBuffers needs a handle with write access; a folder opens only with backup semantics.
std::expected<void, DWORD> flush_handle_once(const fs::path& path, bool folder) {
  const HANDLE handle = ::CreateFileW(
      path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return std::unexpected(::GetLastError());
  const bool flushed = ::FlushFileBuffers(handle) != 0;
  const DWORD error = flushed ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(handle);
  if (!flushed)
    return std::unexpected(error);
  return {};
}

// A file that a scanner or the indexer opened for a moment after it was written refuses a writer
// until it is let go: that is waited for. Its last error is the answer. (A folder is not waited
// for: the staging folder's own owner lock refuses its flush for good, see below.)
std::expected<void, DWORD> flush_file_handle(const fs::path& path) {
  const std::error_code error = retry_while_held("flushing " + utf8_of(path), [&] {
    const auto flushed = flush_handle_once(path, false);
    return flushed ? std::error_code()
                   : std::error_code(static_cast<int>(flushed.error()), std::system_category());
  });
  if (error)
    return std::unexpected(static_cast<DWORD>(error.value()));
  return {};
}

std::string describe(DWORD error, const fs::path& path) {
  return system_error_text(error) + " (" + utf8_of(path) + ")";
}

// A file system that keeps no folder to flush on request (it orders their changes in its own log,
// which the flush of any file writes out) refuses the flush of a folder: nothing is left to do.
std::expected<void, std::string> flush_folder_if_possible(const fs::path& folder) {
  const auto flushed = flush_handle_once(folder, true);
  if (flushed)
    return {};
  switch (flushed.error()) {
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_ACCESS_DENIED:
    // A folder held open by a handle that lets no writer in, as the owner lock of a download's
    // staging folder does, cannot be opened for its flush; its names then reach the disk through
    // the file system's log only.
    case ERROR_SHARING_VIOLATION:
      return {};
    default:
      return std::unexpected(describe(flushed.error(), folder));
  }
}

}  // namespace

// Files first, then their folders: a folder flushed after its files holds their names.
std::expected<void, std::string> flush_tree(const fs::path& folder) {
  std::vector<fs::path> folders{folder};
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const bool is_folder = it->is_directory(error);
    if (error)
      break;
    if (is_folder) {
      folders.push_back(it->path());
    } else if (auto flushed = flush_file_handle(it->path()); !flushed) {
      return std::unexpected(describe(flushed.error(), it->path()));
    }
  }
  if (error)
    return std::unexpected(error.message());
  for (const auto& folder : std::views::reverse(folders)) {
    if (auto flushed = flush_folder_if_possible(folder); !flushed)
      return flushed;
  }
  return {};
}

std::expected<void, std::string> flush_folder(const fs::path& folder) {
  return flush_folder_if_possible(folder);
}

std::expected<void, std::string> flush_file(const fs::path& file) {
  if (auto flushed = flush_file_handle(file); !flushed)
    return std::unexpected(describe(flushed.error(), file));
  return {};
}

}  // namespace launcher
