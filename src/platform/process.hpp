#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace launcher {

// Starts the program file `program` with the argument vector `arguments` (arguments[0] included,
// as the new process sees it). No shell and no search along the program path; the process inherits
// the environment, the standard input, output and error, and the current folder. It is not waited
// for, and it is reaped when it ends so that it never stays a zombie. The error describes why the
// process could not be created.
std::expected<void, std::string> start_process(const std::filesystem::path& program,
                                               std::span<const std::string> arguments);

}  // namespace launcher
