#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// How many times the archive's size an installation is expected to take on disk before its central
// directory (at the archive's end) says: Deflate commonly halves the modules' files.
inline constexpr std::uint64_t kInstallSizeFactor = 2;

// "512 bytes", "12.4 MB", "1.2 GB": decimal units, one decimal.
std::string size_text(std::uint64_t bytes);

// Checks, before anything is written, that an archive of `archive_size` bytes fits in the
// temporary folder `temp_folder` and that its installation (kInstallSizeFactor times the archive)
// fits under the deployments root `root` (or its nearest existing parent), both together when
// they share a file system. The error is "Not enough disk space to install {name}: {need} needed,
// {free} free". A file system whose free space cannot be read is not held against the download.
[[nodiscard]] std::expected<void, std::string> check_install_room(
    std::string_view name, const std::filesystem::path& temp_folder,
    const std::filesystem::path& root, std::uint64_t archive_size);

// The same check when what will be written is known: `temp_size` bytes in the temporary folder and
// `install_size` bytes under the root.
[[nodiscard]] std::expected<void, std::string> check_room(std::string_view name,
                                                          const std::filesystem::path& temp_folder,
                                                          std::uint64_t temp_size,
                                                          const std::filesystem::path& root,
                                                          std::uint64_t install_size);

}  // namespace launcher
