// The clean-up when the disk refuses: an immutable file (chattr +i) makes a removal fail part-way,
// an immutable deployment folder makes its rename fail, as a held file does on Windows. Immutable
// files need a file system that has them (ext4 on a loop device here) and root, as in CI; the
// tests skip without them.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <asio/io_context.hpp>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "clear_deployments/background_removals.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/dir_exists.hpp"
#include "deployments/install_room.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// A 64 MiB ext4 file system on an image file, mounted on `work`/mnt for the test's length.
class ImageDisk {
 public:
  explicit ImageDisk(const fs::path& work) : mount_point_(work / "mnt") {
    const fs::path image = work / "disk.img";
    testing::write_file(image, "");
    fs::resize_file(image, 64 << 20);
    fs::create_directories(mount_point_);
    if (run("mkfs.ext4 -q -F -O ^has_journal '" + image.string() + "'") != 0) {
      why_not_ = "mkfs.ext4 failed";
    } else if (run("mount -o loop '" + image.string() + "' '" + mount_point_.string() + "'") != 0) {
      why_not_ = "cannot mount a loop device";
    } else {
      mounted_ = true;
      fs::remove(mount_point_ / "lost+found");
    }
  }
  ~ImageDisk() {
    if (mounted_) {
      (void)run("chattr -R -i '" + mount_point_.string() + "'");
      ::umount2(mount_point_.c_str(), MNT_DETACH);
    }
  }
  ImageDisk(const ImageDisk&) = delete;
  ImageDisk& operator=(const ImageDisk&) = delete;

  const std::string& why_not() const { return why_not_; }
  const fs::path& root() const { return mount_point_; }

 private:
  fs::path mount_point_;
  bool mounted_ = false;
  std::string why_not_;
};

void set_immutable(const fs::path& path, bool immutable) {
  ASSERT_EQ(run(std::string("chattr ") + (immutable ? "+i '" : "-i '") + path.string() + "'"), 0);
}

void make_expired_deployment(const fs::path& folder) {
  testing::write_file(folder / "LAUNCH", "2000-01-01");
  testing::write_file(folder / "PACK" / "app.exe", "app");
  testing::write_file(folder / "PACK" / "resources" / "textures.pak", "textures");
  testing::write_file(folder / "docs" / "manual.txt", "manual");
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Each test works on a small ext4 disk of its own, which it can make refuse removals; without the
// rights to make one (not root, no loop device), the test is skipped.
class CleanupFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.why_not().empty())
      GTEST_SKIP() << disk.why_not();
  }

  TempFolder work;
  ImageDisk disk{work.path()};
};

// The deployment is out of its place before its files go: when one cannot be removed, what stays
// is a hidden folder that nothing takes for the deployment, until a later run removes it.
TEST_F(CleanupFaults, ARemovalThatFailsAfterTheRenameLeavesNoDeploymentAndTheNextRunEndsIt) {
  const fs::path folder = disk.root() / "OLD-DATA";
  make_expired_deployment(folder);
  set_immutable(folder / "PACK" / "resources" / "textures.pak", true);

  testing::CapturedOutput captured_stdout;
  run_cleanup(disk.root(), 0);
  const std::string out = captured_stdout.take();
  EXPECT_NE(out.find("SUPPRIMÉ : OLD-DATA\n"), std::string::npos) << out;
  EXPECT_FALSE(dir_exists(folder.string()));
  const auto left = entries_of(disk.root());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(is_removal_folder_name(left.front())) << left.front();
  const fs::path hidden = disk.root() / left.front();
  EXPECT_NE(out.find("Erreur lors de la suppression du dossier " + hidden.string() +
                     " de OLD-DATA: Operation not permitted, repris au prochain nettoyage\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(hidden / "PACK" / "resources" / "textures.pak"));

  // While the fault lasts, the next run tries again and keeps it hidden.
  testing::CapturedOutput faulty_again;
  run_cleanup(disk.root(), 0);
  (void)faulty_again.take();
  EXPECT_EQ(entries_of(disk.root()), left);

  set_immutable(hidden / "PACK" / "resources" / "textures.pak", false);
  testing::CapturedOutput next_run;
  run_cleanup(disk.root(), 0);
  const std::string next = next_run.take();
  EXPECT_EQ(next.find("OLD-DATA"), std::string::npos) << "a sweep is no deployment: " << next;
  EXPECT_TRUE(entries_of(disk.root()).empty());
}

// A deployment whose rename is refused is kept whole, its LAUNCH included, with the system's
// reason.
TEST_F(CleanupFaults, ARenameThatFailsKeepsTheDeploymentWhole) {
  const fs::path folder = disk.root() / "OLD-DATA";
  make_expired_deployment(folder);
  set_immutable(folder, true);

  testing::CapturedOutput captured_stdout;
  run_cleanup(disk.root(), 0);
  const auto lines = captured_stdout.take_lines();
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Event de demande de nettoyage des déploiements locaux reçu",
                       "Deleting deployment : OLD-DATA",
                       "NON SUPPRIMÉ : OLD-DATA - Operation not permitted",
                       "Fichier CLEAN_LOCK supprimé",
                   }));
  EXPECT_EQ(entries_of(disk.root()), std::vector<std::string>{"OLD-DATA"});
  EXPECT_EQ(testing::read_file(folder / "LAUNCH"), "2000-01-01");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "resources" / "textures.pak"), "textures");
  EXPECT_EQ(testing::read_file(folder / "docs" / "manual.txt"), "manual");
}

// A download that starts while a removal is under way finds the space of what is not yet removed
// taken: the check reads the disk, never what the removal is going to free.
TEST_F(CleanupFaults, TheDownloadSpaceCheckCountsWhatIsStillBeingRemovedAsUsed) {
  const fs::path folder = disk.root() / "BIG";
  testing::write_file(folder / "LAUNCH", "2000-01-01");
  testing::write_file(folder / "PACK" / "data.pak", std::string(std::size_t{40} << 20, 'x'));
  run("sync");

  asio::io_context runtime;  // the removal waits until the test runs it
  auto removals = std::make_shared<BackgroundRemovals>();
  std::promise<void> answered;
  testing::CapturedOutput captured_stdout;
  start_cleanup(
      disk.root(), 0,
      [&](RenamedAside aside) { removals->remove(runtime.get_executor(), std::move(aside)); },
      [&] { answered.set_value(); });
  answered.get_future().wait();
  EXPECT_FALSE(dir_exists(folder.string()));

  // The temporary folder is on another file system: the installation alone needs 2 × 12 MiB here.
  constexpr std::uint64_t kArchive = std::uint64_t{12} << 20;
  EXPECT_FALSE(check_install_room("NEW", work.path(), disk.root(), kArchive).has_value());
  runtime.run();
  removals->wait_until_idle();
  (void)captured_stdout.take();
  EXPECT_TRUE(check_install_room("NEW", work.path(), disk.root(), kArchive).has_value());
}

}  // namespace
}  // namespace launcher
