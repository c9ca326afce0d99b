#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Getting what was written onto the disk itself, so that a power cut afterwards cannot take it
// back: until then files and renames may live in the system's cache only. The error is the
// operating system's description; a write that the disk refused (full, failing) shows here.

// Every file and folder below `folder`, with its data, is on disk. On Linux one syncfs() of the
// file system that holds it (which writes out what else waits there too, in one go); on Windows
// FlushFileBuffers on each file of the tree, then on each folder that lets itself be opened for it.
[[nodiscard]] std::expected<void, std::string> flush_tree(const std::filesystem::path& folder);

// The names in `folder` (entries made, renamed or removed in it) are on disk.
[[nodiscard]] std::expected<void, std::string> flush_folder(const std::filesystem::path& folder);

// The data of the file `file` is on disk.
[[nodiscard]] std::expected<void, std::string> flush_file(const std::filesystem::path& file);

}  // namespace launcher
