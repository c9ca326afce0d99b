#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/disk_space.hpp"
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

  // Asked for a file rather than a folder, it answers for the file system holding the file. Other
  // programs write meanwhile (builds, other tests), so the figure is compared with one taken at
  // the same moment rather than with the first.
  write_file(temp.path() / "big.bin", std::string(std::size_t{8} << 20, 'x'));
  const auto after = free_disk_space(temp.path() / "big.bin");
  ASSERT_TRUE(after.has_value()) << after.error();
  const auto reference_after = std::filesystem::space(temp.path()).available;
  EXPECT_LT(*after, reference_after + (64u << 20));
  EXPECT_GT(*after + (64u << 20), reference_after);
}

TEST(DiskSpace, APathThatDoesNotExistIsAnError) {
  TempFolder temp;
  const auto result = free_disk_space(temp.path() / "missing" / "folder");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), testing::platform_facts().missing_folder);
}

TEST(DiskSpace, SameFileSystem) {
  TempFolder temp;
  std::filesystem::create_directories(temp.path() / "inner");
  EXPECT_TRUE(same_file_system(temp.path(), temp.path() / "inner"));
  EXPECT_FALSE(same_file_system(temp.path(), "/proc"));
  EXPECT_FALSE(same_file_system(temp.path(), temp.path() / "missing"));
}

}  // namespace
}  // namespace launcher
