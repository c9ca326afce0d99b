#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace launcher {

// How the first window of a started program shows: as the program asks, or hidden (a windowed
// program started to work in the background; on Linux a process is given no such state and
// both are the same).
enum class ProcessWindow { Shown, Hidden };

// Starts the program file `program` with the argument vector `arguments` (arguments[0] included,
// as the new process sees it). No shell and no search along the program path; the process inherits
// the environment, the standard input, output and error, and the current folder. It is not waited
// for, and it is reaped when it ends so that it never stays a zombie. The error describes why the
// process could not be created.
[[nodiscard]] std::expected<void, std::string> start_process(
    const std::filesystem::path& program, std::span<const std::string> arguments,
    ProcessWindow window = ProcessWindow::Shown);

// The path of the program file `name` in the operating system's own program folder (the system
// folder on Windows, /usr/bin on Linux), whether or not it is there.
[[nodiscard]] std::expected<std::filesystem::path, std::string> system_program(
    std::string_view name);

}  // namespace launcher
