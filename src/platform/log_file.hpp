#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/append_file.hpp"

namespace launcher {

// How far the log grows: once the file would pass `max_bytes`, it becomes <name>.1 (the older ones
// move up a number, the one past `kept_files` goes), and a new file begins.
struct LogFileLimits {
  std::uint64_t max_bytes = std::uint64_t{5} << 20;
  int kept_files = 3;
};

// A log file that several launchers of the user append to at once (a second start, the window and
// launcher-bridge). Each append is one write at the file's end, so lines stay whole. Rotation is
// done by whichever process finds the file full while it holds <name>.lock (an owner lock, taken
// without waiting); before each line, the others see whether their file is still the one at the
// path, and open the new one if not. A log that cannot be written (a read-only folder, a full disk)
// loses its lines and nothing else: append never throws and never waits for another process. On
// disk the log stays within (kept_files + 1) files of about max_bytes each, even when rotation
// keeps failing.
class LogFile {
 public:
  explicit LogFile(std::filesystem::path path, LogFileLimits limits = {});
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends `lines` (whole lines, each with its line break) in one piece; false when they could
  // not be written. Safe to call from any thread.
  bool append(std::string_view lines) noexcept;

  const std::filesystem::path& path() const { return path_; }

 private:
  bool open_file();
  void rotate_or_follow();
  std::filesystem::path numbered(int number) const;

  const std::filesystem::path path_;
  const LogFileLimits limits_;
  std::mutex mutex_;
  AppendFile file_;  // not open until the first line, nor after a failed opening
};

}  // namespace launcher
