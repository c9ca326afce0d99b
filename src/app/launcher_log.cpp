/*
 * Routes diagnostic lines into a log file through a callback set at construction and cleared at
 * destruction; without a log path neither happens.
 */
#include "app/launcher_log.hpp"

#include <chrono>
#include <string_view>

#include "core/console.hpp"
#include "core/log_line.hpp"
#include "platform/install_paths.hpp"
#include "platform/local_clock.hpp"
#include "platform/self_executable.hpp"

namespace launcher {

LauncherLog::LauncherLog() {
  auto path = log_file_path();
  if (!path)
    return;
  file_ = std::make_unique<LogFile>(std::move(*path));
  set_diagnostic_log([file = file_.get(), process = current_process_id()](std::string_view line) {
    const auto now = std::chrono::system_clock::now();
    (void)file->append(log_line(now, utc_offset_at(now), process, line));
  });
}

LauncherLog::~LauncherLog() {
  // The callback holds a raw pointer to the file, so it is removed here, before file_ is destroyed
  // after this body.
  if (file_)
    set_diagnostic_log({});
}

std::filesystem::path LauncherLog::folder() const {
  return file_ ? file_->path().parent_path() : std::filesystem::path();
}

}  // namespace launcher
