#include "platform/self_executable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace launcher {

namespace {

// Reads errno, so it has to run before any cleanup call that may change it, such as close().
std::string system_error_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Copies the whole of `from` into the open descriptor `to`.
[[nodiscard]] std::expected<void, std::string> copy_into(const std::filesystem::path& from,
                                                         int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return std::unexpected(system_error_text("cannot open " + from.string()));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0)
      break;
    if (got < 0) {
      if (errno == EINTR)
        continue;
      auto error = system_error_text("cannot read " + from.string());
      ::close(in);
      return std::unexpected(std::move(error));
    }
    // write() may take fewer bytes than it is given, so the rest of the block is offered again
    // until all of it is out.
    for (ssize_t written = 0; written < got;) {
      const ssize_t put = ::write(to, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR)
          continue;
        auto error = system_error_text("cannot write the new executable");
        ::close(in);
        return std::unexpected(std::move(error));
      }
      written += put;
    }
  }
  ::close(in);
  return {};
}

}  // namespace

std::string_view update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

std::string_view update_package_entry_name() {
  return "ornevaldis-launcher";
}

unsigned long current_process_id() {
  return static_cast<unsigned long>(::getpid());
}

std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::unexpected("cannot find the running executable: " + error.message());
  return path;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& replacement,
                                                    const std::filesystem::path& target) {
  // Staged in the target's own folder, so that the final rename stays on one file system.
  std::string staging = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
  // Fills in the X's in place, so `staging` holds the real name from here on; for "/opt/app" the
  // template is "/opt/.app.XXXXXX".
  const int out = ::mkostemp(staging.data(), O_CLOEXEC);
  if (out < 0)
    return std::unexpected(system_error_text("cannot stage the new executable"));
  auto fail = [&](std::string error) -> std::expected<void, std::string> {
    ::close(out);
    ::unlink(staging.c_str());
    return std::unexpected(std::move(error));
  };
  if (auto copied = copy_into(replacement, out); !copied)
    return fail(copied.error());
  // mkostemp creates the file for its owner only and without the right to execute.
  if (::fchmod(out, 0755) != 0)
    return fail(system_error_text("cannot make it executable"));
  // The content has to be on disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (::fsync(out) != 0)
    return fail(system_error_text("cannot flush the new executable"));
  // `fail` is not used from here on, since it would close the descriptor a second time.
  if (::close(out) != 0) {
    auto error = system_error_text("cannot close the new executable");
    ::unlink(staging.c_str());
    return std::unexpected(std::move(error));
  }
  if (::rename(staging.c_str(), target.c_str()) != 0) {
    auto error = system_error_text("cannot replace " + target.string());
    ::unlink(staging.c_str());
    return std::unexpected(std::move(error));
  }
  return {};
}

void end_process_now(int status) {
  // _exit does not flush the stdio buffers, so output still held there would be lost.
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace launcher
