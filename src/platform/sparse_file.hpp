#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Creates the file `path` (replacing one of that name) with `size` bytes that read as zeros and
// take no room on the disk until written: a file filled piece by piece at any place. On NTFS the
// file is marked sparse, as otherwise a write far into it would first write zeros up to there.
// The error is the operating system's description.
[[nodiscard]] std::expected<void, std::string> create_sparse_file(const std::filesystem::path& path,
                                                                  std::uint64_t size);

}  // namespace launcher
