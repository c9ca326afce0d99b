/*
 * Reports a start that failed: the reason goes out as an error line first, then into a notice when
 * the process has no standard output.
 */
#include "app/window/fatal_start.hpp"

#include <string>

#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "launcher/build_config.hpp"
#include "platform/standard_output.hpp"
#include "shell/fatal_notice.hpp"

namespace launcher {

void report_fatal_start(std::string_view reason, const std::filesystem::path& log_folder) {
  const std::string line = "fatal: " + std::string(reason);
  print_error_line(line);
  tell_fatal_start_if_unseen(line, log_folder);
}

void tell_fatal_start_if_unseen(std::string_view line, const std::filesystem::path& log_folder) {
  if (has_standard_output())
    return;
  std::string text(line);
  // An empty folder means there is no log to point to; the notice then holds the line alone.
  if (!log_folder.empty())
    text += "\n\nThe launcher's log is in " + utf8_of(log_folder);
  show_fatal_notice(build_config::kWindowTitle, text);
}

}  // namespace launcher
