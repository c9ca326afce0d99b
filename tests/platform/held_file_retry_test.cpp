/*
 * Renames files and folders inside a temporary folder and checks both the returned error and what
 * is left on disk. The error code from rename_path converts to true on failure, so EXPECT_FALSE on
 * it means that the rename succeeded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/held_file_retry.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

TEST(RenamePath, MovesAFolderWithItsFilesAndAFile) {
  TempFolder temp;
  write_file(temp.path() / "staging" / "PACK" / "module.exe", "program");
  write_file(temp.path() / "note.txt", "note");

  EXPECT_FALSE(rename_path(temp.path() / "staging", temp.path() / "FINAL"));
  // Needs the rename above, which brings FINAL into being; the note then joins the moved PACK
  // folder there.
  EXPECT_FALSE(rename_path(temp.path() / "note.txt", temp.path() / "FINAL" / "note.txt"));

  EXPECT_FALSE(fs::exists(temp.path() / "staging"));
  EXPECT_EQ(read_file(temp.path() / "FINAL" / "PACK" / "module.exe"), "program");
  EXPECT_EQ(read_file(temp.path() / "FINAL" / "note.txt"), "note");
}

// A failed rename changes nothing and says why in the system's words.
TEST(RenamePath, FailsOnAMissingSourceAndOnAFolderInTheWay) {
  TempFolder temp;
  // Each folder holds a file of a different name, so a merge or a replacement would show. The file
  // in FINAL also keeps it from being empty, since a POSIX rename can replace an empty folder.
  write_file(temp.path() / "staging" / "a.txt", "a");
  write_file(temp.path() / "FINAL" / "b.txt", "b");

  const auto missing = rename_path(temp.path() / "absent", temp.path() / "elsewhere");
  EXPECT_TRUE(missing);
  EXPECT_FALSE(missing.message().empty());
  EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));

  // Not taken for a hold, which would be waited for in vain.
  const auto in_the_way = rename_path(temp.path() / "staging", temp.path() / "FINAL");
  EXPECT_TRUE(in_the_way);
  EXPECT_FALSE(is_held_file_error(in_the_way)) << in_the_way.message();
  EXPECT_EQ(read_file(temp.path() / "staging" / "a.txt"), "a");
  EXPECT_EQ(read_file(temp.path() / "FINAL" / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(temp.path() / "FINAL" / "a.txt"));
}

}  // namespace
}  // namespace launcher
