#include "platform/append_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace launcher {

std::expected<AppendFile, std::string> AppendFile::open(const std::filesystem::path& path) {
  // Only the user reads the log: it names the user and the user's deployments. A link or a file
  // that someone else made in its place (a state folder set to a shared one) is not written to,
  // and a pipe there cannot make the open wait for a reader.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0)
    return std::unexpected(std::strerror(errno));
  AppendFile file;
  file.handle_ = fd;
  struct stat status{};
  if (::fstat(fd, &status) != 0)
    return std::unexpected(std::strerror(errno));
  if (status.st_uid != ::geteuid())
    return std::unexpected(std::string("not a file of the user's own"));
  // Someone else may have been let read an older file of the user's.
  if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
    return std::unexpected(std::strerror(errno));
  return file;
}

bool AppendFile::write(std::string_view bytes) const {
  if (handle_ < 0)
    return false;
  for (;;) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    // The rest of a short write is not written after it: another process's line could come
    // between the two halves.
    return written == static_cast<ssize_t>(bytes.size());
  }
}

std::expected<std::uint64_t, std::string> AppendFile::size() const {
  struct stat status{};
  if (::fstat(static_cast<int>(handle_), &status) != 0)
    return std::unexpected(std::strerror(errno));
  return static_cast<std::uint64_t>(status.st_size);
}

bool AppendFile::is_at(const std::filesystem::path& path) const {
  struct stat open_file{};
  struct stat named{};
  return ::fstat(static_cast<int>(handle_), &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

void AppendFile::close() {
  if (handle_ >= 0)
    ::close(static_cast<int>(std::exchange(handle_, -1)));
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(std::strerror(errno));
  return {};
}

}  // namespace launcher
