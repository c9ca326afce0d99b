#include "platform/disk_space.hpp"

#include <windows.h>

#include "platform/wide_text.hpp"

namespace launcher {

std::expected<std::uint64_t, std::string> free_disk_space(const std::filesystem::path& path) {
  // The bytes available to the caller: quotas and the like already taken off.
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr))
    return std::unexpected(system_error_text(::GetLastError()));
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace launcher
