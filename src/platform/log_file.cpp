#include "platform/log_file.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "platform/owner_lock.hpp"

namespace launcher {

namespace fs = std::filesystem;

LogFile::LogFile(fs::path path, LogFileLimits limits) : path_(std::move(path)), limits_(limits) {}

fs::path LogFile::numbered(int number) const {
  fs::path name = path_;
  name += "." + std::to_string(number);
  return name;
}

bool LogFile::open_file() {
  file_ = AppendFile();
  std::error_code error;
  fs::create_directories(path_.parent_path(), error);
  auto opened = AppendFile::open(path_);
  if (!opened)
    return false;
  file_ = std::move(*opened);
  return true;
}

// Only the holder of the lock rotates, and only while the file at the path is still the full one
// it writes to: a process that finds another one's new file there just opens it. A process that
// finds the lock held writes on where it is; its next line looks again.
void LogFile::rotate_or_follow() {
  fs::path lock_path = path_;
  lock_path += ".lock";
  auto lock = OwnerLock::create_file(lock_path);
  if (!lock && lock.error().reason == OwnerLockFailure::Exists)
    lock = OwnerLock::take_file(lock_path);
  if (!lock)
    return;
  if (!file_.is_at(path_)) {
    open_file();
    return;
  }
  std::error_code error;
  fs::remove(numbered(limits_.kept_files), error);
  for (int number = limits_.kept_files - 1; number >= 1; --number) {
    if (fs::exists(numbered(number), error))
      (void)replace_file(numbered(number), numbered(number + 1));
  }
  if (limits_.kept_files >= 1) {
    (void)replace_file(path_, numbered(1));
  } else {
    fs::remove(path_, error);
  }
  open_file();
}

bool LogFile::append(std::string_view lines) noexcept {
  try {
    std::lock_guard guard(mutex_);
    // Another launcher may have rotated the log, or someone removed it: the next line goes to
    // the file now at the path, not to the one that was renamed away.
    if ((!file_.is_open() || !file_.is_at(path_)) && !open_file())
      return false;
    const auto size = file_.size();
    if (size && *size + lines.size() > limits_.max_bytes) {
      rotate_or_follow();
      if (!file_.is_open())
        return false;
      // Rotation failed (or another process is at it): the file may grow past its bound by a
      // second bound's worth at most, then lines are dropped rather than fill the disk.
      const auto now = file_.size();
      if (now && *now + lines.size() > 2 * limits_.max_bytes)
        return false;
    }
    return file_.write(lines);
  } catch (...) {
    return false;
  }
}

}  // namespace launcher
