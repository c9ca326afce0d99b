#include <windows.h>

#include <cerrno>

#include "platform/held_file_retry.hpp"

namespace launcher {

bool is_held_file_error(const std::error_code& error) {
  if (error.category() == std::generic_category())
    return error.value() == EACCES;
  if (error.category() != std::system_category())
    return false;
  switch (static_cast<DWORD>(error.value())) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return true;
    default:
      return false;
  }
}

// A file replaces a file already at `to`, as std::filesystem::rename does. A folder is never
// replaced, and is asked to move without MOVEFILE_REPLACE_EXISTING: with it, a folder already at
// `to` answers access denied, which would read as a hold and be waited for in vain.
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  const DWORD attributes = ::GetFileAttributesW(from.c_str());
  const bool folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!::MoveFileExW(from.c_str(), to.c_str(), folder ? 0 : MOVEFILE_REPLACE_EXISTING))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  return {};
}

}  // namespace launcher
