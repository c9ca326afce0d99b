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

// A file replaces a file already at `to`, as std::filesystem::rename does; a folder is never
// replaced.
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return {static_cast<int>(::GetLastError()), std::system_category()};
  return {};
}

}  // namespace launcher
