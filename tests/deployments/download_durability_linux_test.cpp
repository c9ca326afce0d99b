#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "deployments/date_text.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/launch_marker.hpp"
#include "platform/disk_flush.hpp"
#include "support/archive_server.hpp"
#include "support/captured_output.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::write_file;
using launcher::testing::ZipEntrySpec;

int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// An ext4 file system mounted on `mount_point`, whose disk is an image file on a tmpfs of `room`:
// what the file system writes out lands in that file, so a copy of it is the disk as a power cut at
// that moment would leave it. A tmpfs smaller than what is written makes the writes fail as a
// failing disk does. Without a journal and with errors=continue, such a failure shows in the
// flushes that wait for the writes, while the file system stays usable for the clean-up. Needs the
// right to mount and loop devices (root, as in CI); the tests skip without them.
class ImageDisk {
 public:
  ImageDisk(const fs::path& work, const fs::path& mount_point, const std::string& room)
      : work_(work), mount_point_(mount_point) {
    fs::create_directories(work / "backing");
    fs::create_directories(mount_point);
    if (::mount("tmpfs", (work / "backing").c_str(), "tmpfs", 0, ("size=" + room).c_str()) != 0) {
      why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    backing_ = true;
    const fs::path image = work / "backing" / "disk.img";
    fs::resize_file(write_empty(image), 64 << 20);
    if (run("mkfs.ext4 -q -F -O ^has_journal -E lazy_itable_init=0 '" + image.string() + "'") !=
        0) {
      why_not_ = "mkfs.ext4 failed";
      return;
    }
    if (run("mount -o loop,errors=continue '" + image.string() + "' '" + mount_point.string() +
            "'") != 0) {
      why_not_ = "cannot mount a loop device";
      return;
    }
    mounted_ = true;
    fs::remove(mount_point / "lost+found");
  }
  ~ImageDisk() {
    if (snapshot_mounted_)
      ::umount2((work_ / "snapshot").c_str(), MNT_DETACH);
    if (mounted_)
      ::umount2(mount_point_.c_str(), MNT_DETACH);
    if (backing_)
      ::umount2((work_ / "backing").c_str(), MNT_DETACH);
  }
  ImageDisk(const ImageDisk&) = delete;
  ImageDisk& operator=(const ImageDisk&) = delete;

  // Empty when the disk is mounted.
  const std::string& why_not() const { return why_not_; }

  // What is on the disk now, mounted read-only: the file system as a power cut would leave it.
  fs::path snapshot() {
    const fs::path copy = work_ / "snapshot.img";
    const fs::path folder = work_ / "snapshot";
    fs::create_directories(folder);
    EXPECT_EQ(run("cp --sparse=always '" + (work_ / "backing" / "disk.img").string() + "' '" +
                  copy.string() + "'"),
              0);
    EXPECT_EQ(run("mount -o loop,ro '" + copy.string() + "' '" + folder.string() + "'"), 0);
    snapshot_mounted_ = true;
    return folder;
  }

 private:
  static fs::path write_empty(const fs::path& path) {
    write_file(path, "");
    return path;
  }

  fs::path work_;
  fs::path mount_point_;
  bool backing_ = false;
  bool mounted_ = false;
  bool snapshot_mounted_ = false;
  std::string why_not_;
};

class DownloadDurabilityTest : public DownloadDeploymentTest {
 protected:
  fs::path disk_work() const { return temp_.path() / "disk"; }
};

// Without the flushes the call answers while files and the final rename are still in the cache:
// the disk would hold no deployment, or one with empty files.
TEST_F(DownloadDurabilityTest, WhatTheCallInstalledIsOnTheDiskWhenItAnswers) {
  ImageDisk disk(disk_work(), root(), "128m");
  if (!disk.why_not().empty())
    GTEST_SKIP() << disk.why_not();
  // An entry decoded by the reader, small ones gathered for the decoding threads, a large one that
  // a thread reads from the file, a folder and an empty file.
  const std::vector<ZipEntrySpec> entries = {
      {"PACK/", ""},
      {"PACK/app.exe", semi_random_bytes(300000, 1), ZIP_CM_DEFLATE, 0755},
      {"PACK/big.dll", semi_random_bytes(6 << 20, 2), ZIP_CM_STORE},
      {"docs/readme.txt", "read me"},
      {"empty.txt", ""},
  };
  ArchiveServer server(zip_bytes(entries), {});
  const auto result = download("demo", server.url());
  ASSERT_TRUE(result.has_value()) << result.error();

  const fs::path on_disk = disk.snapshot() / "demo";
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    if (entry.name.ends_with('/')) {
      EXPECT_TRUE(fs::is_directory(on_disk / entry.name));
      continue;
    }
    const std::string found = read_file(on_disk / entry.name);
    EXPECT_EQ(found.size(), entry.content.size());
    EXPECT_TRUE(found == entry.content) << "the content differs";
  }
  EXPECT_EQ(read_file(on_disk / "LAUNCH"), format_date(local_today()));
}

TEST_F(DownloadDurabilityTest, ALaunchDateIsOnTheDiskOnceRecorded) {
  ImageDisk disk(disk_work(), root(), "128m");
  if (!disk.why_not().empty())
    GTEST_SKIP() << disk.why_not();
  write_file(root() / "D" / "LAUNCH", "2020-01-01");
  ASSERT_TRUE(flush_tree(root()).has_value());

  ASSERT_TRUE(record_launch_date(root() / "D").has_value());
  EXPECT_EQ(read_file(disk.snapshot() / "D" / "LAUNCH"), format_date(local_today()));
}

// The disk refuses what is written once a few MB are in: the flush before the rename reports it,
// the call fails with that reason, and nothing of it stays.
TEST_F(DownloadDurabilityTest, AFlushThatFailsFailsTheCallAndLeavesNothing) {
  ImageDisk disk(disk_work(), root(), "4m");
  if (!disk.why_not().empty())
    GTEST_SKIP() << disk.why_not();
  ArchiveServer server(zip_bytes({{"PACK/app.exe", semi_random_bytes(12 << 20, 3), ZIP_CM_STORE}}),
                       {});
  testing::CapturedOutput captured_stdout;
  const auto result = download("demo", server.url());
  const std::string out = captured_stdout.take();
  ASSERT_FALSE(result.has_value()) << out;
  const std::string reason = "Cannot write " + root_text() + "demo to the disk: ";
  EXPECT_TRUE(result.error().starts_with(reason) && result.error().size() > reason.size())
      << result.error();
  EXPECT_EQ(out.find("Done"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(root())) << "no deployment and no staging folder";
  expect_no_temporary_folder();
}

}  // namespace
}  // namespace launcher
