/*
 * Creates a sparse file over an existing one in a temporary folder, reads it back, then tries a
 * path whose parent folder does not exist.
 */
#include "platform/sparse_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

TEST(SparseFile, ReplacesAFileWithOneOfTheSizeGivenThatReadsAsZeros) {
  TempFolder folder;
  const fs::path file = folder.path() / "archive.zip";
  write_file(file, "an earlier file's bytes");
  ASSERT_TRUE(create_sparse_file(file, 100000).has_value());
  EXPECT_EQ(read_file(file), std::string(100000, '\0'));
  // A missing parent folder is an error; it is not created on the way.
  EXPECT_FALSE(create_sparse_file(folder.path() / "missing" / "a.zip", 10).has_value());
}

}  // namespace
}  // namespace launcher
