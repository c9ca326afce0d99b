#pragma once

// What a download installed, as one value that a test compares with what it expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "archive/zip/extract_zip.hpp"
#include "core/utf8_path.hpp"
#include "support/temp_folder.hpp"

namespace launcher::testing {

// What is on disk below a folder, LAUNCH left out: relative UTF-8 path with '/' -> content
// ("<folder>" for a folder).
using Tree = std::map<std::string, std::string>;

inline Tree tree_of(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    auto relative = utf8_of(fs::relative(item.path(), root));
    std::ranges::replace(relative, '\\', '/');
    if (relative != "LAUNCH")
      tree[relative] = item.is_directory() ? "<folder>" : read_file(item.path());
  }
  return tree;
}

// What the whole-file extraction makes of `archive`.
inline Tree extracted(const std::string& archive) {
  TempFolder scratch;
  write_file(scratch.path() / "a.zip", archive);
  std::filesystem::create_directories(scratch.path() / "out");
  const auto done = extract_zip(scratch.path() / "a.zip", scratch.path() / "out");
  EXPECT_TRUE(done.has_value()) << done.error();
  return tree_of(scratch.path() / "out");
}

}  // namespace launcher::testing
