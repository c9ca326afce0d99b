#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace launcher {

// What an entry's name means once checked: a path relative to the destination folder, with "/"
// between components and no "." or ".." left, and whether the entry is a folder.
struct EntryTarget {
  std::string relative;  // empty for the destination folder itself
  bool is_folder = false;
};

// Checks an entry name against the extraction rules: "/" and "\" both separate components, "."
// components are skipped, each ".." must cancel an earlier ordinary component, and a name that
// holds a NUL, starts with a root or a drive ("C:"), or climbs above the folder is refused. A name
// ending with a separator is a folder. A file entry must name something inside the folder.
// The error is the text the extraction fails with.
[[nodiscard]] std::expected<EntryTarget, std::string> check_entry_name(std::string_view raw_name);

}  // namespace launcher
