#include "platform/share_copy.hpp"

#include <windows.h>

#include "platform/wide_text.hpp"

namespace launcher {

// `source` is any path CopyFileW accepts: a UNC path such as \\host\share\file, or a local one.
std::expected<void, std::string> copy_from_share(const std::string& source,
                                                 const std::string& destination) {
  if (::CopyFileW(wide_from_utf8(source).c_str(), wide_from_utf8(destination).c_str(), FALSE))
    return {};
  return std::unexpected(system_error_text(::GetLastError()));
}

}  // namespace launcher
