#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// The self-update target of this build: the operating system's name, a hyphen and the
// architecture's name ("linux-x86_64").
std::string_view update_target();

// The file name of the launcher executable inside a release package.
std::string_view update_package_entry_name();

// The path of the executable file of the running process.
[[nodiscard]] std::expected<std::filesystem::path, std::string> running_executable();

// The id of the running process, as the system's tools show it.
unsigned long current_process_id();

// Puts the file `replacement` in the place of the executable `target` in one atomic step: the
// content is staged next to the target, made executable and renamed over it, so that the target
// path always holds either the old or the new program. `replacement` is left as it is.
[[nodiscard]] std::expected<void, std::string> replace_executable(
    const std::filesystem::path& replacement, const std::filesystem::path& target);

// Ends the process at once with `status`, after flushing the standard streams; no other thread
// gets to run on.
[[noreturn]] void end_process_now(int status);

}  // namespace launcher
