#include "platform/owner_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace launcher {

namespace {

OwnerLockError failure(OwnerLockFailure reason, int error) {
  return {.reason = reason, .text = std::strerror(error)};
}

OwnerLockError open_failure(int error) {
  return failure(error == ENOENT ? OwnerLockFailure::Missing : OwnerLockFailure::Failed, error);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the open file `fd` (without following a link at the path).
bool path_names(const std::filesystem::path& path, int fd) {
  struct stat opened{};
  struct stat named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         same_file(opened, named);
}

std::string errno_text() {
  return std::strerror(errno);
}

}  // namespace

std::expected<OwnerLock, OwnerLockError> OwnerLock::lock_opened(std::intptr_t handle,
                                                                const std::filesystem::path& path) {
  OwnerLock lock;
  lock.handle_ = handle;  // closed on every failure below
  const int fd = static_cast<int>(handle);
  int locked = 0;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked == 0) {
    lock.locked_ = true;
  } else if (errno == EWOULDBLOCK) {
    return std::unexpected(failure(OwnerLockFailure::Held, errno));
  }
  // Any other error: the file system has no such locks, and the file stays open unlocked.

  // Between the opening and the lock, the owner before may have deleted or replaced what the path
  // named (an owner deletes while it still holds the lock): then this lock is on a leftover.
  if (!path_names(path, fd))
    return std::unexpected(failure(OwnerLockFailure::Missing, ENOENT));
  return lock;
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::take_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(open_failure(errno));
  return lock_opened(fd, path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::take_folder(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(open_failure(errno));
  return lock_opened(fd, path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::create_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(
        failure(error == EEXIST ? OwnerLockFailure::Exists : OwnerLockFailure::Failed, error));
  }
  return lock_opened(fd, path);
}

std::expected<OwnerLock, OwnerLockError> OwnerLock::create_folder(
    const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int error = errno;
    return std::unexpected(
        failure(error == EEXIST ? OwnerLockFailure::Exists : OwnerLockFailure::Failed, error));
  }
  auto taken = take_folder(path);
  if (!taken && taken.error().reason == OwnerLockFailure::Held) {
    // Someone who sweeps abandoned folders took it in the instant before: it is theirs to remove.
    return std::unexpected(failure(OwnerLockFailure::Missing, ENOENT));
  }
  return taken;
}

std::expected<std::string, std::string> OwnerLock::read_start(std::size_t limit) const {
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::pread(static_cast<int>(handle_), bytes.data() + filled, limit - filled,
                                static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_text());
    }
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<void, std::string> OwnerLock::replace_content(std::string_view content) const {
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, 0) != 0)
    return std::unexpected(errno_text());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = ::pwrite(fd, content.data() + written, content.size() - written,
                                 static_cast<off_t>(written));
    if (put < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_text());
    }
    written += static_cast<std::size_t>(put);
  }
  return {};
}

std::expected<bool, std::string> OwnerLock::remove_file(const std::filesystem::path& path) const {
  if (!path_names(path, static_cast<int>(handle_)))
    return false;
  if (::unlink(path.c_str()) != 0)
    return std::unexpected(errno_text());
  return true;
}

void OwnerLock::release() {
  if (handle_ < 0)
    return;
  // Closing the last descriptor of the open file drops its lock.
  ::close(static_cast<int>(std::exchange(handle_, -1)));
  locked_ = false;
}

}  // namespace launcher
