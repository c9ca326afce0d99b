#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Whether the file system takes two names in the existing folder `folder` that differ only in
// case for one file: always on Windows; elsewhere only where the folder says so (a case-folding
// ext4 or f2fs folder, FAT, a share served by Windows), asked of the system rather than guessed
// from the file system's kind.
bool folder_folds_case(const std::filesystem::path& folder);

// `name` (UTF-8) in the one case under which such a file system finds the same file: upper case
// as Windows compares names, Unicode case folding elsewhere.
std::string case_folded(std::string_view name);

}  // namespace launcher
