#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk_space.hpp"
#include "support/flush.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

using launcher::testing::TempFolder;
using launcher::testing::write_file;

TEST(DiskSpace, FreeBytesOfTheFileSystemHoldingAFolder) {
  TempFolder temp;
  const auto before = free_disk_space(temp.path());
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_GT(*before, 0u);
  const auto reference = std::filesystem::space(temp.path()).available;
  EXPECT_LT(*before, reference + (64u << 20));
  EXPECT_GT(*before + (64u << 20), reference);

  // A file of a few MiB, flushed to its blocks, takes about that much from the free space (other
  // programs write too: the bound is loose, but a unit mistake would be far outside it).
  const std::size_t size = 8 << 20;
  write_file(temp.path() / "big.bin", std::string(size, 'x'));
  testing::flush_to_disk(temp.path() / "big.bin");
  const auto after = free_disk_space(temp.path() / "big.bin");
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_LT(*after, *before + (64u << 20));
  EXPECT_GT(*after + (64u << 20), *before - size);
}

TEST(DiskSpace, APathThatDoesNotExistIsAnError) {
  TempFolder temp;
  const auto result = free_disk_space(temp.path() / "missing" / "folder");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), testing::platform_facts().missing_folder);
}

}  // namespace
}  // namespace launcher
