/*
 * Answers free-space and same-file-system questions through statvfs and stat.
 */
#include "platform/disk_space.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace launcher {

// Blocks are counted in units of f_frsize; widening before the multiplication keeps the product in
// 64 bits.
std::expected<std::uint64_t, std::string> free_disk_space(const std::filesystem::path& path) {
  struct statvfs info{};
  if (::statvfs(path.c_str(), &info) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  // f_bavail leaves out the blocks kept for the superuser.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first{};
  struct stat second{};
  // Short-circuiting means the device numbers are compared only after both calls succeeded.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

}  // namespace launcher
