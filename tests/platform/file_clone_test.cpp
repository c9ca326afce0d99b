/*
 * Clones a file over an existing target and from a missing source, and judges clone_file by its
 * result and by what is then on disk, in a temporary folder made for each test.
 */
#include "platform/file_clone.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

TEST(FileClone, CopiesTheBytesReplacingATargetAndStaysIndependentOfItsSource) {
  TempFolder folder;
  const fs::path source = folder.path() / "source.bin";
  const fs::path target = folder.path() / "target.bin";
  std::string content(300000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a block copied to the wrong place shows: byte
  // 0 is 0, byte 4096 is 189.
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>(i * 131 % 251);
  write_file(source, content);
  // Longer than the source, so a tail left past byte 300000 would fail the comparison.
  write_file(target,
             "an older, longer file that the copy replaces whole" + std::string(400000, 'x'));

  const auto cloned = clone_file(source, target, 0111);
  ASSERT_TRUE(cloned.has_value()) << cloned.error();
  EXPECT_EQ(read_file(target), content);
  if (testing::platform_facts().execute_bits) {
    EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  }
  EXPECT_FALSE(fs::equivalent(source, target)) << "two files, never one linked twice";
  {
    // Opening for both in and out keeps the existing bytes, so only bytes 1000 to 1006 are
    // overwritten; the scope closes the stream before the source is read.
    std::fstream change(target, std::ios::in | std::ios::out | std::ios::binary);
    change.seekp(1000);
    change.write("changed", 7);
  }
  EXPECT_EQ(read_file(source), content) << "a write to the copy leaves the source as it was";
}

TEST(FileClone, ASourceThatIsNotThereIsAnErrorAndMakesNoTarget) {
  TempFolder folder;
  EXPECT_FALSE(clone_file(folder.path() / "missing", folder.path() / "target").has_value());
  EXPECT_FALSE(fs::exists(folder.path() / "target"));
}

}  // namespace
}  // namespace launcher
