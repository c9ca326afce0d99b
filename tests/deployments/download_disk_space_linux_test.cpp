#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/zip_fixture.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/install_room.hpp"
#include "support/archive_server.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::write_file;

// A tmpfs of `size` mounted on `folder` for as long as the object lives; needs the right to mount
// (root, as in CI), so the tests skip without it.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
      mounted_ = true;
    else
      why_not_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_)
      ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string why_not_;
};

TEST(InstallRoom, SizesAreWrittenForPeople) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "0 bytes"},          {999, "999 bytes"},      {1000, "1.0 kB"},
      {12'400'000, "12.4 MB"}, {999'960'000, "1.0 GB"}, {1'234'000'000, "1.2 GB"},
      {~0ull, "18446.7 PB"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(size_text(bytes), text) << bytes;
}

class DownloadDiskSpaceTest : public DownloadDeploymentTest {};

// The deployments root is on a 1 MiB file system: an archive of 600 kB (1.2 MB to install) is
// refused before a byte is written, with the sizes in the text.
TEST_F(DownloadDiskSpaceTest, AnInstallThatCannotFitIsRefusedBeforeWriting) {
  SmallFileSystem small(root(), "1m");
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
  const std::string zip = zip_bytes({{"PACK/app.exe", semi_random_bytes(600000, 1), ZIP_CM_STORE}});
  ArchiveServer server(zip, {});

  const auto result = download("demo", server.url());
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Not enough disk space to install demo: 1.2 MB needed, "))
      << result.error();
  EXPECT_TRUE(result.error().ends_with(" free")) << result.error();
  EXPECT_TRUE(fs::is_empty(root()));
  expect_no_temporary_folder();
  EXPECT_TRUE(progress_.events.empty());
}

// An archive that unpacks far beyond its size fills the file system during the install: the call
// fails, its staging folder goes, and the deployment installed before it stays whole.
TEST_F(DownloadDiskSpaceTest, AFileSystemThatFillsDuringTheInstallKeepsTheEarlierDeployment) {
  SmallFileSystem small(root(), "4m");
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
  write_file(root() / "earlier" / "PACK" / "app.exe", "kept");
  const std::string zip = zip_bytes({{"zeros.bin", std::string(16 << 20, '\0'), ZIP_CM_DEFLATE}});
  ArchiveServer server(zip, {});

  const auto result = download("demo", server.url());
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("No space left on device"), std::string::npos) << result.error();
  EXPECT_EQ(read_file(root() / "earlier" / "PACK" / "app.exe"), "kept");
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(root()))
    names.push_back(item.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"earlier"});
  expect_no_temporary_folder();
}

}  // namespace
}  // namespace launcher
