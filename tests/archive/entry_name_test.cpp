/*
 * Runs a table of entry names through check_entry_name, which either turns a name into a relative
 * path with forward slashes and a folder flag, or refuses it with one fixed error.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/zip/entry_name.hpp"

namespace launcher {
namespace {

struct NameCase {
  std::string name;
  bool valid;
  std::string relative;
  bool is_folder;
};

TEST(EntryName, CheckedAgainstTheExtractionRules) {
  // Parent steps may cancel folders named before them but not climb higher: a/b/../../c/ goes down
  // two, up two and ends as folder c, while a/../../x goes one too far. A name that comes to
  // nothing passes as "./" but not as "." or "a/..".
  const NameCase cases[] = {
      {"a.txt", true, "a.txt", false},
      {"PACK/", true, "PACK", true},
      {"PACK/app.exe", true, "PACK/app.exe", false},
      {"PACK\\app.exe", true, "PACK/app.exe", false},
      {"PACK\\", true, "PACK", true},
      {"./a/./b.txt", true, "a/b.txt", false},
      {"a//b.txt", true, "a/b.txt", false},
      {"a/../b.txt", true, "b.txt", false},
      {"a/b/../../c/", true, "c", true},
      {"./", true, "", true},
      {"..x/y..", true, "..x/y..", false},
      {"ab:c.txt", true, "ab:c.txt", false},
      {"../x.txt", false, "", false},
      {"..\\x.txt", false, "", false},
      {"a/../../x", false, "", false},
      {R"(a\..\..\x)", false, "", false},
      {"./../x", false, "", false},
      {"..", false, "", false},
      {"/x", false, "", false},
      {"\\x", false, "", false},
      {R"(\\server\share\x)", false, "", false},
      {"C:/x.txt", false, "", false},
      {"c:x.txt", false, "", false},
      {"C:\\x.txt", false, "", false},
      {std::string("a\0b.txt", 7), false, "", false},
      {"a/..", false, "", false},
      {".", false, "", false},
      {"", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = check_entry_name(c.name);
    // Stops here on a mismatch, as the lines below read the target or the error.
    ASSERT_EQ(target.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(target->relative, c.relative);
      EXPECT_EQ(target->is_folder, c.is_folder);
    } else {
      EXPECT_EQ(target.error(), "Invalid file path");
    }
  }
}

}  // namespace
}  // namespace launcher
