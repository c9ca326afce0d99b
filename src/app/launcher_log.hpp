#pragma once

#include <filesystem>
#include <memory>

#include "platform/log_file.hpp"

namespace launcher {

// While it lives, every diagnostic line also goes to the user's log file (log_file_path), with its
// local date and time, its process and its secrets masked (core/log_line.hpp). A log that cannot be
// found or written loses its lines and changes nothing else.
class LauncherLog {
 public:
  LauncherLog();
  ~LauncherLog();
  LauncherLog(const LauncherLog&) = delete;
  LauncherLog& operator=(const LauncherLog&) = delete;

  // The folder of the log, for a text that tells the user where to look; empty when there is none.
  std::filesystem::path folder() const;

 private:
  std::unique_ptr<LogFile> file_;
};

}  // namespace launcher
