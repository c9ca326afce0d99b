#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Paths past the 260 characters of MAX_PATH. On Windows a path reaches the file system whole only
// in its extended-length form ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the system
// passes on untouched: no "/" turned into "\", no "." or ".." resolved, no doubled separator
// dropped. So the form is made from a path already put in order.

// The extended-length form of an absolute Windows path: "/" becomes "\", doubled separators
// become one, "." components go and ".." take the component before them away. A path already in
// that form ("\\?\" or "\\.\") and a relative one (which only the current folder completes) come
// back as they are.
std::wstring extended_length_form(std::wstring_view path);

// The form of `path` to hand to the file system: extended_length_form on Windows, the path itself
// on Linux, whose calls have no such limit. Only for the call itself: texts keep naming the path
// as it was given.
std::filesystem::path long_path(const std::filesystem::path& path);

// Whether `path` is past what the file system takes at all, which no form of it helps: on Windows a
// component of more than 255 characters or more than 32,767 in all; on Linux never, since its
// calls answer ENAMETOOLONG themselves. Checked before a call, so that the failure says so rather
// than whatever a file system that cannot hold the name answers (Wine's "not found").
bool past_system_path_limit(const std::filesystem::path& path);

}  // namespace launcher
