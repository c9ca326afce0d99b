// The clean-up when another program holds a file of an expired deployment with no sharing, as an
// antivirus scanner or the search indexer does. Windows refuses to rename a folder while a file
// inside is open: the deployment is then kept whole. Wine renames it anyway, and the hold is met
// by the removal behind the answer instead, which waits it out within its bound or leaves the
// hidden folder to the next run. Either way no deployment is ever left half there.

#include <gtest/gtest.h>
#include <windows.h>

#include <asio/thread_pool.hpp>

#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "clear_deployments/background_removals.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"
#include "platform/file_tree.hpp"
#include "support/captured_output.hpp"
#include "support/child_process.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CapturedOutput;
using testing::OutputStream;
using testing::TempFolder;

constexpr HeldFileRetry kShort{.bound = 400ms, .first_delay = 10ms};

std::error_code win32(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

void make_expired_deployment(const fs::path& folder) {
  testing::write_file(folder / "LAUNCH", "2000-01-01");
  testing::write_file(folder / "PACK" / "module.exe", "program");
  testing::write_file(folder / "resources" / "textures.pak", "textures");
}

void expect_whole(const fs::path& folder) {
  EXPECT_EQ(testing::read_file(folder / "LAUNCH"), "2000-01-01");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "module.exe"), "program");
  EXPECT_EQ(testing::read_file(folder / "resources" / "textures.pak"), "textures");
}

// The folders of the root (the holder's markers are files).
std::vector<std::string> folders_of(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory())
      names.push_back(entry.path().filename().string());
  }
  return names;
}

// A holder of OLD-DATA\PACK\module.exe for 3 s, from its first open; it marks the root.
std::vector<std::string> hold_module_for_3_s() {
  return {"OLD-DATA", "PACK\\module.exe", "3000", "held.marker"};
}

void wait_for(const fs::path& marker) {
  while (!fs::exists(marker))
    ::Sleep(10);
}

// Held for 3 s: within the removal's bound, so the files go once the hold ends; or, where the
// rename is refused for longer than its own short bound, the deployment is kept whole.
TEST(CleanupHeldFiles, AFileHeldForAMomentIsWaitedOutOrTheDeploymentKeptWhole) {
  TempFolder root;
  const fs::path folder = root.path() / "OLD-DATA";
  make_expired_deployment(folder);
  testing::ChildProcess holder(testing::test_program("file_holder"), hold_module_for_3_s(),
                               root.path());
  wait_for(root.path() / "held.marker");

  CapturedOutput out;
  CapturedOutput errors(OutputStream::Stderr);
  run_cleanup(root.path(), 0);
  const std::string lines = out.take();
  (void)errors.take();
  if (fs::exists(folder)) {
    EXPECT_NE(lines.find("NON SUPPRIMÉ : OLD-DATA - "), std::string::npos) << lines;
    expect_whole(folder);
  } else {
    EXPECT_NE(lines.find("SUPPRIMÉ : OLD-DATA\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Erreur"), std::string::npos) << lines;
    EXPECT_TRUE(folders_of(root.path()).empty());
  }
}

// Held past the removal's bound: the hidden folder stays, with its line, and a run after the hold
// removes it. (Where the rename is refused, the deployment stays whole instead.)
TEST(CleanupHeldFiles, AFileHeldPastTheBoundLeavesHiddenRemainsForALaterRun) {
  TempFolder root;
  const fs::path folder = root.path() / "OLD-DATA";
  make_expired_deployment(folder);
  testing::ChildProcess holder(testing::test_program("file_holder"), hold_module_for_3_s(),
                               root.path());
  wait_for(root.path() / "held.marker");

  asio::thread_pool runtime(1);
  auto removals = std::make_shared<BackgroundRemovals>(kShort);
  std::promise<void> answered;
  CapturedOutput out;
  CapturedOutput errors(OutputStream::Stderr);
  start_cleanup(
      root.path(), 0,
      [&](RenamedAside aside) { removals->remove(runtime.get_executor(), std::move(aside)); },
      [&] { answered.set_value(); });
  answered.get_future().wait();
  removals->wait_until_idle();
  const std::string lines = out.take();
  (void)errors.take();

  const auto left = folders_of(root.path());
  ASSERT_EQ(left.size(), 1u) << lines;
  if (left.front() == "OLD-DATA") {
    EXPECT_NE(lines.find("NON SUPPRIMÉ : OLD-DATA - "), std::string::npos) << lines;
    expect_whole(folder);
  } else {
    EXPECT_TRUE(is_removal_folder_name(left.front())) << left.front();
    EXPECT_NE(lines.find("Erreur lors de la suppression du dossier "), std::string::npos) << lines;
    EXPECT_TRUE(fs::exists(root.path() / left.front() / "PACK" / "module.exe"));
  }

  wait_for(root.path() / "held.marker.released");
  holder.kill();
  CapturedOutput later;
  run_cleanup(root.path(), 0);
  (void)later.take();
  EXPECT_TRUE(folders_of(root.path()).empty());
}

// Windows refuses the rename of a folder while a file inside is open, in its own words; Wine does
// not, so the refusal comes from the held-file unit's retry here: a short hold is waited out, a
// longer one keeps the deployment whole where it is, LAUNCH and all.
TEST(CleanupHeldFiles, ARenameRefusedWhileAFileIsHeldIsTriedAgainThenKeepsTheDeployment) {
  const struct {
    const char* name;
    std::size_t refusals;
    bool kept;
  } cases[] = {
      {"a short hold", 2, false},
      {"a hold past the bound", 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const fs::path folder = root.path() / "OLD-DATA";
    make_expired_deployment(folder);
    std::size_t tries = 0;
    const RenamePath held_rename = [&](const fs::path& from, const fs::path& to) {
      return retry_while_held(
          "OLD-DATA",
          [&] {
            return ++tries <= c.refusals ? win32(ERROR_SHARING_VIOLATION) : move_entry(from, to);
          },
          kShort);
    };
    std::vector<RenamedAside> handed;
    CapturedOutput out;
    CapturedOutput errors(OutputStream::Stderr);
    EXPECT_TRUE(clean_deployment_entry(
                    folder, 0, local_today(),
                    [&](RenamedAside aside) { handed.push_back(std::move(aside)); }, held_rename)
                    .has_value());
    const auto lines = out.take_lines();
    EXPECT_FALSE(errors.take_lines().empty()) << "each retry says so";
    if (c.kept) {
      EXPECT_EQ(lines, (std::vector<std::string>{
                           "Deleting deployment : OLD-DATA",
                           "NON SUPPRIMÉ : OLD-DATA - " + win32(ERROR_SHARING_VIOLATION).message(),
                       }));
      EXPECT_TRUE(handed.empty());
      expect_whole(folder);
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"Deleting deployment : OLD-DATA",
                                                 "SUPPRIMÉ : OLD-DATA", "SUPPRIMÉ : OLD-DATA"}));
      ASSERT_EQ(handed.size(), 1u);
      EXPECT_FALSE(fs::exists(folder));
      expect_whole(handed.front().folder);
    }
  }
}

}  // namespace
}  // namespace launcher
