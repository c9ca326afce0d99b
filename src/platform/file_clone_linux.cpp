#include "platform/file_clone.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace launcher {

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// Closes its descriptor when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The kernel's copy, from the current positions; false with errno set when it cannot copy between
// these files at all (an older kernel, another file system), before a byte was written.
bool kernel_copy(int from, int to, off_t size, bool& unsupported) {
  off_t left = size;
  while (left > 0) {
    const ssize_t copied =
        ::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
    if (copied < 0) {
      if (errno == EINTR)
        continue;
      unsupported = left == size &&
                    (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP);
      return false;
    }
    if (copied == 0)
      break;  // the file shrank meanwhile: what the caller checks afterwards tells
    left -= copied;
  }
  return true;
}

bool plain_copy(int from, int to) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      return true;
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = ::write(to, buffer.data() + at, static_cast<std::size_t>(got - at));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      at += put;
    }
  }
}

}  // namespace

std::expected<void, std::string> clone_file(const std::filesystem::path& source,
                                            const std::filesystem::path& target,
                                            unsigned unix_exec_bits) {
  unix_exec_bits &= 0111;
  const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!from.is_open())
    return std::unexpected(errno_text());
  struct stat info{};
  if (::fstat(from.get(), &info) != 0)
    return std::unexpected(errno_text());
  if (!S_ISREG(info.st_mode))
    return std::unexpected(std::string("not a regular file"));
  const Descriptor to(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666 | unix_exec_bits));
  if (!to.is_open())
    return std::unexpected(errno_text());
  if (unix_exec_bits != 0) {
    // An existing file keeps its mode through open(): add the execute bits where it is readable.
    struct stat made{};
    if (::fstat(to.get(), &made) != 0)
      return std::unexpected(errno_text());
    const mode_t wanted = made.st_mode | (unix_exec_bits & ((made.st_mode & 0444) >> 2));
    if (wanted != made.st_mode && ::fchmod(to.get(), wanted & 07777) != 0)
      return std::unexpected(errno_text());
  }
  // Shared blocks are copied on a later write, so neither deployment can change the other's file.
  if (::ioctl(to.get(), FICLONE, from.get()) == 0)
    return {};
  bool unsupported = false;
  if (kernel_copy(from.get(), to.get(), info.st_size, unsupported))
    return {};
  if (!unsupported)
    return std::unexpected(errno_text());
  if (!plain_copy(from.get(), to.get()))
    return std::unexpected(errno_text());
  return {};
}

}  // namespace launcher
