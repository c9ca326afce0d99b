#include "platform/disk_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace launcher {

std::expected<std::uint64_t, std::string> free_disk_space(const std::filesystem::path& path) {
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  // f_bavail leaves out the blocks kept for the superuser.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace launcher
