#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/name_case.hpp"

namespace launcher {

// The form of a checked relative name under which two entries that would write one file are
// equal: the name itself, or its case-folded form where the destination's file system takes
// names that differ only in case for one (platform/name_case.hpp).
inline std::string file_name_key(std::string_view relative, bool folds_case) {
  return folds_case ? case_folded(relative) : std::string(relative);
}

// A hash of that form, for lists of many names that keep 8 bytes a name: equal hashes are only a
// hint, to be confirmed on the names themselves where it matters.
inline std::uint64_t file_name_hash(std::string_view relative, bool folds_case) {
  return std::hash<std::string>{}(file_name_key(relative, folds_case));
}

}  // namespace launcher
