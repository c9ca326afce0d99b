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

}  // namespace launcher
