#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace launcher {

// The file-system steps on a deployment's tree, at any depth. On Windows each goes straight to
// the Win32 call with the path's extended-length form (platform/long_path.hpp): MinGW's
// std::filesystem lists folders through _wopendir, whose fixed 260-character buffer lists nothing
// past it, and checks kinds through the C runtime's _wstat, which refuses any path holding "?"
// and so every extended-length one. On Linux they are std::filesystem's. The error is the
// system's (its own code and text on Windows); a path past the system's limit fails with
// std::errc::filename_too_long before any call.

enum class EntryKind {
  Missing,
  File,
  Folder,
  Link,  // a symbolic link or, on Windows, any reparse point: never followed
  Other,
};

struct FolderEntry {
  std::filesystem::path path;  // the folder's path joined with the entry's name
  EntryKind kind;
};

// What is at `path`, a link itself rather than what it points to.
[[nodiscard]] std::expected<EntryKind, std::error_code> entry_kind(
    const std::filesystem::path& path);

// The size of the file at `path`, a link itself rather than what it points to.
[[nodiscard]] std::expected<std::uint64_t, std::error_code> file_size_of(
    const std::filesystem::path& path);

// The entries of `folder`, without "." and "..", in the system's order; taken whole, so that the
// caller may remove them as it goes.
[[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> list_folder(
    const std::filesystem::path& folder);

// Makes the folder `folder`. True when this call made it, false when a folder was already there.
[[nodiscard]] std::expected<bool, std::error_code> make_folder(const std::filesystem::path& folder);

// Makes `folder` and each missing folder above it.
[[nodiscard]] std::error_code make_folders(const std::filesystem::path& folder);

// Removes the file, link or empty folder at `path`; nothing there is no error.
[[nodiscard]] std::error_code remove_entry(const std::filesystem::path& path);

// Removes `path` with everything below it, links removed rather than followed; nothing there is
// no error. Stops at the first entry that does not go.
[[nodiscard]] std::error_code remove_folder_tree(const std::filesystem::path& path);

// Renames `from` to `to` on the same volume: a file over a file replaces it, a folder is never
// replaced (`to` must be free).
[[nodiscard]] std::error_code move_entry(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

}  // namespace launcher
