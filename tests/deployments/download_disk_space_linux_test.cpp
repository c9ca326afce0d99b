#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "archive/zip_fixture.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/install_room.hpp"
#include "support/archive_server.hpp"
#include "support/small_file_system.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::bzip2_zeros;
using launcher::testing::deflated_zeros;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::PeakUse;
using launcher::testing::raw_zip;
using launcher::testing::RawEntrySpec;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::SmallFileSystem;
using launcher::testing::write_file;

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

// Entries whose data decodes to far more than their headers announce stop at the announced size,
// on the streamed path and on the whole-file path it falls back to: the call fails as for any
// damaged entry, and the file system never holds more than the announced size and a buffer.
TEST_F(DownloadDiskSpaceTest, DataThatDecodesPastItsAnnouncedSizeStopsThere) {
  constexpr std::uint64_t kMiB = 1 << 20;
  constexpr std::uint64_t kBuffer = kMiB;  // the most any decoder hands over at once
  struct Bomb {
    std::string label;
    RawEntrySpec entry;
    std::string file_system;  // room for the installation the archive's size asks for
  };
  const Bomb bombs[] = {
      {"Deflate: 5 MiB announced, 200 MiB decoded",
       {"bomb.bin", ZIP_CM_DEFLATE, deflated_zeros(200), 5 * kMiB},
       "6m"},
      {"BZIP2: 10 bytes announced, 300 MB decoded",
       {"bomb.bin", ZIP_CM_BZIP2, bzip2_zeros(300), 10},
       "1m"},
      {"Stored: 1 MiB announced, 8 MiB of data",
       {"bomb.bin", ZIP_CM_STORE, std::string(8 * kMiB, 'x'), kMiB},
       "20m"},
  };
  for (const auto& bomb : bombs) {
    SCOPED_TRACE(bomb.label);
    SmallFileSystem small(root(), bomb.file_system);
    if (!small.mounted())
      GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
    const std::string zip =
        raw_zip({{"PACK/app.exe", ZIP_CM_STORE, "run", 3, 0x5076a4c0}, bomb.entry});
    ArchiveServer server(zip, {});

    std::expected<void, std::string> result;
    std::uint64_t peak = 0;
    {
      PeakUse use(small);
      result = download("demo", server.url());
      peak = use.peak();
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Cannot read entry bomb.bin: damaged compressed data");
    EXPECT_LE(peak, bomb.entry.size + kBuffer);
    std::cout << bomb.label << ": " << zip.size() << " bytes of archive, peak use " << peak / 1024
              << " KiB\n";
    EXPECT_TRUE(fs::is_empty(root()));
    expect_no_temporary_folder();
  }
}

}  // namespace
}  // namespace launcher
