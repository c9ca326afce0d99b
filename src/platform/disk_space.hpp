#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// The bytes that an unprivileged program may still write on the file system that holds `path`
// (which must exist). The error is the operating system's description.
[[nodiscard]] std::expected<std::uint64_t, std::string> free_disk_space(
    const std::filesystem::path& path);

// Whether the existing paths `a` and `b` lie on the same file system, so that their free space is
// one and the same. False when either cannot be examined.
bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace launcher
