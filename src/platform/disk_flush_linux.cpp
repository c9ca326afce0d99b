#include "platform/disk_flush.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace launcher {

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// A descriptor closed on every path; -1 when open() failed.
class Descriptor {
 public:
  Descriptor(const std::filesystem::path& path, int flags)
      : fd_(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Runs `flush` on a descriptor of `path`.
template <typename Flush>
std::expected<void, std::string> flush_with(const std::filesystem::path& path, int flags,
                                            Flush flush) {
  const Descriptor descriptor(path, flags);
  if (descriptor.get() < 0)
    return std::unexpected(errno_text());
  while (flush(descriptor.get()) != 0) {
    if (errno != EINTR)
      return std::unexpected(errno_text());
  }
  return {};
}

}  // namespace

// One syncfs rather than an fdatasync per file, each of which commits the file system's journal:
// flushing a fresh extraction of bench/'s typical archive (2,000 files, 324 MiB) took 13.1 s with
// an fdatasync per file and an fsync per folder, against 1.0 s with one syncfs (medians of 5
// alternating runs on a loaded, shared machine). The files set off for the disk while they were
// written (OutputFile::WriteBack::Soon), so this mostly waits for those writes.
std::expected<void, std::string> flush_tree(const std::filesystem::path& folder) {
  return flush_with(folder, O_DIRECTORY, [](int fd) { return ::syncfs(fd); });
}

std::expected<void, std::string> flush_folder(const std::filesystem::path& folder) {
  return flush_with(folder, O_DIRECTORY, [](int fd) { return ::fsync(fd); });
}

std::expected<void, std::string> flush_file(const std::filesystem::path& file) {
  return flush_with(file, 0, [](int fd) { return ::fdatasync(fd); });
}

}  // namespace launcher
