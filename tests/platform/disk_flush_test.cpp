#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/disk_flush.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

// Whether the data reached the disk is for the durability tests on a disk image; here the flushes
// open what they flush (folders too, which Windows opens only in a special way) and change nothing.
TEST(DiskFlush, FlushesATreeAFolderAndAFileWithoutChangingThem) {
  TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  write_file(tree / "PACK" / "app.exe", "program");
  write_file(tree / "PACK" / "data" / "deep" / "level.bin", std::string(100000, 'd'));
  write_file(tree / "empty.txt", "");
  fs::create_directories(tree / "empty folder");

  const auto whole = flush_tree(tree);
  EXPECT_TRUE(whole.has_value()) << whole.error();
  const auto folder = flush_folder(tree / "PACK");
  EXPECT_TRUE(folder.has_value()) << folder.error();
  const auto file = flush_file(tree / "PACK" / "app.exe");
  EXPECT_TRUE(file.has_value()) << file.error();

  EXPECT_EQ(read_file(tree / "PACK" / "app.exe"), "program");
  EXPECT_EQ(read_file(tree / "PACK" / "data" / "deep" / "level.bin"), std::string(100000, 'd'));
  EXPECT_EQ(read_file(tree / "empty.txt"), "");
  EXPECT_TRUE(fs::is_directory(tree / "empty folder"));
}

// A flush that cannot open what it flushes says why, in the system's words.
TEST(DiskFlush, WhatIsNotThereIsAnError) {
  TempFolder temp;
  const fs::path missing = temp.path() / "missing" / "x";
  const struct {
    const char* name;
    std::function<std::expected<void, std::string>()> flush;
  } cases[] = {
      {"tree", [&] { return flush_tree(missing); }},
      {"folder", [&] { return flush_folder(missing); }},
      {"file", [&] { return flush_file(missing); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto flushed = c.flush();
    ASSERT_FALSE(flushed.has_value());
    EXPECT_FALSE(flushed.error().empty());
  }
  const auto file = flush_file(missing);
  ASSERT_FALSE(file.has_value());
  EXPECT_TRUE(file.error().starts_with(testing::platform_facts().missing_folder)) << file.error();
}

}  // namespace
}  // namespace launcher
