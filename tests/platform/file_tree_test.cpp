/*
 * Takes a folder tree through its whole life, from making to removing, at path lengths of 300 and
 * 1000 characters, then makes calls that must fail. A default std::error_code stands for success
 * throughout. The tests work below a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file_tree.hpp"
#include "platform/long_path.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// A folder path `length` characters long below `base`, in components of 200 characters at most.
fs::path folder_of_length(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  char letter = 'a';
  while (folder.native().size() < length) {
    // One character is kept back for the separator. From a base of 50 characters to a length of
    // 300, the first component gets 200, which makes 251, and the second gets the remaining 48,
    // which makes 300. A base that is already long enough comes back unchanged.
    const std::size_t left = length - folder.native().size() - 1;
    folder /= std::string(std::min<std::size_t>(left, 200), letter++);
  }
  return folder;
}

// Past MAX_PATH, where MinGW's own listing of a folder comes back empty, every step reaches the
// entries: made, listed with their kinds, renamed, removed with the whole tree.
TEST(FileTree, EveryStepReachesAFolderPastTheOldPathLimit) {
  testing::TempFolder temp;
  const fs::path base = temp.path() / "tree";
  for (const std::size_t length : {300u, 1'000u}) {
    SCOPED_TRACE(length);
    const fs::path deep = folder_of_length(base, length);
    ASSERT_EQ(make_folders(deep), std::error_code());
    EXPECT_EQ(make_folders(deep), std::error_code()) << "already there";
    // The value tells whether the folder was created by this call: false for one already there,
    // true for a new one. An error would equal neither.
    EXPECT_EQ(make_folder(deep), false);
    EXPECT_EQ(make_folder(deep / "inner"), true);
    // The test helpers are handed the long_path form, while the functions under test get the plain
    // path and must cope with its length themselves.
    testing::write_file(long_path(deep / "file.txt"), "data");
    ASSERT_EQ(entry_kind(deep / "file.txt"), EntryKind::File);

    auto listed = list_folder(deep);
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    // Sorting by path puts file.txt before inner, so the indexes below don't depend on the order
    // of the listing.
    std::ranges::sort(*listed, {}, &FolderEntry::path);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0].path, deep / "file.txt");
    EXPECT_EQ((*listed)[0].kind, EntryKind::File);
    EXPECT_EQ((*listed)[1].path, deep / "inner");
    EXPECT_EQ((*listed)[1].kind, EntryKind::Folder);

    ASSERT_EQ(move_entry(deep / "file.txt", deep / "inner" / "moved.txt"), std::error_code());
    EXPECT_EQ(testing::read_file(long_path(deep / "inner" / "moved.txt")), "data");
    EXPECT_EQ(entry_kind(deep / "file.txt"), EntryKind::Missing);

    ASSERT_EQ(remove_folder_tree(base), std::error_code());
    EXPECT_EQ(entry_kind(base), EntryKind::Missing);
    EXPECT_EQ(remove_folder_tree(base), std::error_code()) << "nothing there is no error";
    EXPECT_EQ(remove_entry(base), std::error_code());
  }
}

TEST(FileTree, FailuresComeWithTheSystemsReason) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "file", "x");
  testing::write_file(temp.path() / "full" / "child", "x");

  // Comparing with std::errc goes through the portable error condition, so the system's own code
  // can match it.
  EXPECT_EQ(list_folder(temp.path() / "absent").error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(make_folder(temp.path() / "file").has_value()) << "a file is no folder";
  EXPECT_FALSE(make_folder(temp.path() / "absent" / "child").has_value());
  EXPECT_NE(make_folders(temp.path() / "file" / "child"), std::error_code());
  EXPECT_NE(remove_entry(temp.path() / "full"), std::error_code()) << "not empty";
  EXPECT_EQ(entry_kind(temp.path() / "full" / "child"), EntryKind::File);
  EXPECT_NE(move_entry(temp.path() / "absent", temp.path() / "other"), std::error_code());

  // A component past the 255 characters of every file system is refused whatever the form.
  const fs::path too_long = temp.path() / std::string(256, 'n');
  EXPECT_EQ(make_folder(too_long).error(), std::errc::filename_too_long);
  // The name that is too long is the parent here, so its failure must come back although "child"
  // itself is short.
  EXPECT_EQ(make_folders(too_long / "child"), std::errc::filename_too_long);
}

}  // namespace
}  // namespace launcher
