#pragma once

#include <filesystem>
#include <string_view>

namespace launcher {

// Reports what ended the start-up: the line "fatal: <reason>" on standard error (and so in the
// log), then tell_fatal_start_if_unseen.
void report_fatal_start(std::string_view reason, const std::filesystem::path& log_folder);

// When nobody reads standard output or error (a start from the Start menu), shows `line` and the
// log's folder in a message box and waits for it to be closed. Tests and automation runs capture
// the output, so they never meet a box that nobody could close.
void tell_fatal_start_if_unseen(std::string_view line, const std::filesystem::path& log_folder);

}  // namespace launcher
