#include "platform/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace launcher {

namespace {
std::string errno_text() {
  return std::strerror(errno);
}
}  // namespace

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path,
                                                          unsigned unix_exec_bits,
                                                          WriteBack write_back) {
  unix_exec_bits &= 0111;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666 | unix_exec_bits);
  if (fd < 0)
    return std::unexpected(errno_text());
  OutputFile file;
  file.handle_ = fd;
  file.progress_.write_back = write_back;
  if (unix_exec_bits != 0) {
    // A file that existed keeps its mode through open(): add the execute bits for the classes
    // that may read it (a new file already has them, filtered by the umask).
    struct stat info{};
    if (::fstat(fd, &info) != 0)
      return std::unexpected(errno_text());
    const mode_t wanted = info.st_mode | (unix_exec_bits & ((info.st_mode & 0444) >> 2));
    if (wanted != info.st_mode && ::fchmod(fd, wanted & 07777) != 0) {
      return std::unexpected(errno_text());
    }
  }
  return file;
}

std::expected<void, std::string> OutputFile::write(const void* data, std::size_t size) {
  // What came before this piece sets off for the disk once 8 MiB of it wait: a large file is then
  // on its way while the rest is decoded, rather than all of it at its end.
  constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
  if (progress_.write_back == WriteBack::Soon &&
      progress_.written - progress_.sent >= kWriteBackStep) {
    (void)::sync_file_range(static_cast<int>(handle_), static_cast<off_t>(progress_.sent),
                            static_cast<off_t>(progress_.written - progress_.sent),
                            SYNC_FILE_RANGE_WRITE);
    progress_.sent = progress_.written;
  }
  progress_.written += size;
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno_text());
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

void OutputFile::start_write_back() {
  if (handle_ < 0)
    return;
  // Length 0: from where the earlier write-back stopped to the end of the file.
  (void)::sync_file_range(static_cast<int>(handle_), static_cast<off_t>(progress_.sent), 0,
                          SYNC_FILE_RANGE_WRITE);
  progress_.sent = progress_.written;
}

std::expected<void, std::string> OutputFile::close() {
  if (handle_ < 0)
    return {};
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (::close(fd) != 0)
    return std::unexpected(errno_text());
  return {};
}

std::expected<void, std::string> add_execute_bits(const std::filesystem::path& path,
                                                  unsigned unix_exec_bits) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto current = fs::status(path, error).permissions();
  if (error)
    return std::unexpected(error.message());
  const auto readable = static_cast<unsigned>(
      current & (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read));
  const auto added = static_cast<fs::perms>(unix_exec_bits & 0111 & (readable >> 2));
  if (added == fs::perms::none)
    return {};
  fs::permissions(path, added, fs::perm_options::add, error);
  if (error)
    return std::unexpected(error.message());
  return {};
}

bool OutputFile::is_open() const {
  return handle_ >= 0;
}

}  // namespace launcher
