/*
 * Opens the file just to fsync it; a read-only descriptor is enough, and it is closed before a
 * failure is thrown.
 */
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/flush.hpp"

namespace launcher::testing {

void flush_to_disk(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0)
    ::close(fd);
  if (!flushed)
    throw std::runtime_error("cannot flush " + file.string());
}

}  // namespace launcher::testing
