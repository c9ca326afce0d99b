#include "platform/sparse_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace launcher {

// Every file system of Linux's that the launcher meets keeps a file extended by ftruncate() sparse.
std::expected<void, std::string> create_sparse_file(const std::filesystem::path& path,
                                                    std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return std::unexpected(std::string(std::strerror(errno)));
  const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const std::string error = sized ? std::string() : std::strerror(errno);
  ::close(fd);
  if (!sized)
    return std::unexpected(error);
  return {};
}

}  // namespace launcher
