#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Copies the file `source` to `target`, replacing a file of that name, as cheaply as the file
// system allows: a clone of its blocks where the file system shares them safely (a later write to
// either file leaves the other as it was), else a copy made by the kernel, else read and written.
// Never a hard link: the two files stay independent. `unix_exec_bits` (a mask of 0111) are given
// to the copy where the platform has them. The error is the operating system's description.
[[nodiscard]] std::expected<void, std::string> clone_file(const std::filesystem::path& source,
                                                          const std::filesystem::path& target,
                                                          unsigned unix_exec_bits = 0);

}  // namespace launcher
