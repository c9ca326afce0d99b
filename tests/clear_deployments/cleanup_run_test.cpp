#include "clear_deployments/cleanup_run.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <utility>

#include "clear_deployments/background_removals.hpp"
#include "deployments/date_text.hpp"
#include "deployments/dir_exists.hpp"
#include "deployments/launch_app.hpp"
#include "platform/owner_lock.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using testing::TempFolder;

const chr::year_month_day kToday = chr::year(2024) / 3 / 1;

TEST(IsExpired, AgeInDaysAgainstTheTimeToLiveInWholeDays) {
  const auto days_ago = [](int days) {
    return chr::year_month_day(chr::sys_days(kToday) - chr::days(days));
  };
  const struct {
    std::int64_t ttl;
    int age;
    bool expired;
  } cases[] = {
      {1440, 0, false},
      {1440, 1, false},
      {1440, 2, true},  // limit 1 day
      {2879, 1, false},
      {2879, 2, true},  // still 1 day
      {2880, 2, false},
      {2880, 3, true},  // 2 days
      {0, 0, false},
      {0, 1, true},
      {1439, 0, false},  // 0 days
      {1439, 1, true},
      {-1, 0, false},
      {-1, 1, true},  // -1 minute is 0 days
      {-1440, 0, true},
      {-1440, -1, false},  // -1 day: only the future saves
      {-2879, 0, true},
      {0, -3, false},
      {INT64_MAX, 100000, false},
      {INT64_MIN, -100000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_expired(days_ago(c.age), kToday, c.ttl), c.expired)
        << "ttl " << c.ttl << " age " << c.age;
  }
  EXPECT_TRUE(is_expired(std::nullopt, kToday, INT64_MAX));
}

// Lines per deployment are whole and in order; deployments run in parallel, so the lines of
// different ones may interleave. This keeps those of one name, in order.
std::vector<std::string> lines_about(const std::string& out, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& line : testing::split_lines(out)) {
    if (line.ends_with(" " + name) || line.find(" " + name + " ") != std::string::npos ||
        line.starts_with(name + " ")) {
      found.push_back(line);
    }
  }
  return found;
}

TEST(RunCleanup, DeletesExpiredAndUndatedDeploymentsOnly) {
  TempFolder root;
  const auto today = local_today();
  const auto day_before = format_date(chr::sys_days(today) - chr::days(2));
  const auto yesterday = format_date(chr::sys_days(today) - chr::days(1));
  const struct {
    const char* name;
    bool kept;
  } deployments[] = {
      {"TODAY", true},  {"YESTERDAY", true}, {"OLD", false},        {"NO_LAUNCH", false},
      {"EMPTY", false}, {"GARBAGE", false},  {"SECOND_LINE", true}, {"BAD_BYTES", false},
  };
  // LAUNCH contents; NO_LAUNCH has none.
  const std::map<std::string, std::string> contents = {
      {"TODAY", format_date(today)},
      {"YESTERDAY", yesterday},
      {"OLD", day_before},
      {"EMPTY", ""},
      {"GARBAGE", "soon"},
      {"SECOND_LINE", "launched on\r\n" + yesterday + "\n"},
      {"BAD_BYTES", "\xc3\x28\n" + yesterday},
  };
  for (const auto& d : deployments) {
    testing::write_file(root.path() / d.name / "PACK" / "app.exe", "app");
    if (auto it = contents.find(d.name); it != contents.end()) {
      testing::write_file(root.path() / d.name / "LAUNCH", it->second);
    }
  }
  testing::write_file(root.path() / "stray.zip", "zip");

  testing::CapturedOutput captured_stdout;
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  run_cleanup(root.path(), 1440);
  const std::string out = captured_stdout.take();
  EXPECT_EQ(captured_stderr.take(), "");

  const auto all = testing::split_lines(out);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "Event de demande de nettoyage des déploiements locaux reçu");
  EXPECT_EQ(all.back(), "Fichier CLEAN_LOCK supprimé");
  EXPECT_EQ(all.size(), 1 + 3 + 5 * 3 + 1u) << out;
  for (const auto& d : deployments) {
    const std::string name = d.name;
    EXPECT_EQ(fs::exists(root.path() / name), d.kept) << name;
    const auto expected =
        d.kept ? std::vector<std::string>{"NON SUPPRIMÉ : " + name + " - Lancé recemment"}
               : std::vector<std::string>{"Deleting deployment : " + name, "SUPPRIMÉ : " + name,
                                          "SUPPRIMÉ : " + name};
    EXPECT_EQ(lines_about(out, name), expected) << name;
  }
  EXPECT_EQ(testing::read_file(root.path() / "stray.zip"), "zip");
  EXPECT_FALSE(fs::exists(root.path() / "CLEAN_LOCK"));

  // The lock is gone, so the next run proceeds.
  testing::CapturedOutput next_run;
  run_cleanup(root.path(), 1440);
  EXPECT_NE(next_run.take().find("Fichier CLEAN_LOCK supprimé"), std::string::npos);
}

TEST(RunCleanup, RefusedRunsTouchNothing) {
  TempFolder root;
  testing::CapturedOutput captured_stdout;
  run_cleanup(root.path() / "absent", 0);
  EXPECT_EQ(captured_stdout.take(),
            "Event de demande de nettoyage des déploiements locaux reçu\n"
            "deployments list directory does not exist, this should not happen, aborting\n");
  EXPECT_FALSE(fs::exists(root.path() / "absent"));

  // A lock that a live run holds.
  testing::write_file(root.path() / "CLEAN_LOCK", "bonjour");
  const auto held = OwnerLock::take_file(root.path() / "CLEAN_LOCK");
  ASSERT_TRUE(held.has_value());
  testing::write_file(root.path() / "OLD" / "LAUNCH", "2000-01-01");
  testing::CapturedOutput held_run;
  run_cleanup(root.path(), 0);
  EXPECT_EQ(held_run.take(),
            "Event de demande de nettoyage des déploiements locaux reçu\n"
            "Le fichier CLEAN_LOCK existe et est trop récent (moins de 60 minutes)\n");
  EXPECT_TRUE(fs::exists(root.path() / "OLD" / "LAUNCH"));
  EXPECT_EQ(testing::read_file(root.path() / "CLEAN_LOCK"), "bonjour");
}

TEST(RunCleanup, ALockLeftByAKilledRunDoesNotBlockTheNextOne) {
  TempFolder root;
  const auto just_now = chr::time_point_cast<chr::nanoseconds>(chr::system_clock::now());
  testing::write_file(root.path() / "CLEAN_LOCK", format_local_date_time(just_now));
  testing::write_file(root.path() / "OLD" / "LAUNCH", "2000-01-01");
  testing::CapturedOutput captured_stdout;
  run_cleanup(root.path(), 0);
  const std::string out = captured_stdout.take();
  EXPECT_TRUE(out.ends_with("SUPPRIMÉ : OLD\nFichier CLEAN_LOCK supprimé\n")) << out;
  EXPECT_FALSE(fs::exists(root.path() / "OLD"));
  EXPECT_FALSE(fs::exists(root.path() / "CLEAN_LOCK"));
}

// A killed clean-up leaves BACKUP with the copies and a PACK that lacks what the removal reached.
// The next run finishes the work: an expired deployment goes whole, one launched since (a fresh
// LAUNCH) gets its PACK back.
TEST(RunCleanup, AnInterruptedDeletionIsFinishedByTheNextRun) {
  const auto today = format_date(local_today());
  const struct {
    const char* name;
    std::optional<std::string> launch;
    bool kept;
  } cases[] = {
      {"FRESH", today, true},
      {"EXPIRED", "2000-01-01", false},
      {"LAUNCH_REMOVED", std::nullopt, false},
  };
  TempFolder root;
  for (const auto& c : cases) {
    const auto folder = root.path() / c.name;
    if (c.launch)
      testing::write_file(folder / "LAUNCH", *c.launch);
    testing::write_file(folder / "PACK" / "core.dll", "core");
    testing::write_file(folder / "BACKUP" / "app.exe", "app");
    testing::write_file(folder / "BACKUP" / "core.dll", "core");
  }
  testing::CapturedOutput captured_stdout;
  run_cleanup(root.path(), 1440);
  const std::string out = captured_stdout.take();
  for (const auto& c : cases) {
    const auto folder = root.path() / c.name;
    EXPECT_EQ(fs::exists(folder), c.kept) << c.name;
    if (!c.kept)
      continue;
    EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
    EXPECT_EQ(testing::read_file(folder / "PACK" / "core.dll"), "core");
    EXPECT_FALSE(fs::exists(folder / "BACKUP"));
    EXPECT_EQ(
        lines_about(out, c.name),
        (std::vector<std::string>{"Restauration de PACK depuis BACKUP : " + std::string(c.name),
                                  "NON SUPPRIMÉ : " + std::string(c.name) + " - Lancé recemment"}));
  }
  // A PACK that the removal took whole comes back too.
  const auto folder = root.path() / "FRESH";
  fs::remove_all(folder / "PACK");
  testing::write_file(folder / "BACKUP" / "app.exe", "app");
  testing::CapturedOutput whole_pack_run;
  run_cleanup(root.path(), 1440);
  (void)whole_pack_run.take();
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_FALSE(fs::exists(folder / "BACKUP"));
}

// A download extracts into ".NAME.installing-XXXXXX" and renames it when done: that folder is the
// download's for as long as it runs, and a leftover once its download is gone.
TEST(RunCleanup, StagingFoldersAreLeftToTheirDownloadAndSweptOnceAbandoned) {
  TempFolder root;
  const auto live = root.path() / ".LIVE.installing-Ab12Cd";
  const auto abandoned = root.path() / ".GONE.installing-Zz99Yy";
  testing::write_file(live / "PACK" / "app.exe", "app");
  testing::write_file(abandoned / "PACK" / "app.exe", "app");
  testing::write_file(root.path() / ".hidden" / "LAUNCH", format_date(local_today()));
  const auto owned = OwnerLock::take_folder(live);
  ASSERT_TRUE(owned.has_value());

  testing::CapturedOutput captured_stdout;
  run_cleanup(root.path(), 1440);
  const std::string out = captured_stdout.take();
  EXPECT_TRUE(fs::exists(live / "PACK" / "app.exe"));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_EQ(out.find(".installing-"), std::string::npos) << out;
  // Other names that start with a dot are deployments like any other.
  EXPECT_NE(out.find("NON SUPPRIMÉ : .hidden - Lancé recemment\n"), std::string::npos) << out;
}

TEST(RunCleanup, NameThatIsNotUnicodeIsReportedOnStandardErrorAndKept) {
  if (!testing::platform_facts().names_are_bytes)
    GTEST_SKIP() << "file names are UTF-16 here; tests/windows has the case for them";
  TempFolder root;
  const fs::path odd = root.path() / "bad\xff\\name";
  testing::write_file(odd / "LAUNCH", "2000-01-01");
  testing::CapturedOutput captured_stdout;
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  run_cleanup(root.path(), 0);
  (void)captured_stdout.take();
  EXPECT_EQ(captured_stderr.take(), "Error while cleaning DirEntry(\"" + root.path().string() +
                                        "/bad\\xFF\\\\name\"): Error while getting deployment name "
                                        "from path\n");
  EXPECT_TRUE(fs::exists(odd / "LAUNCH"));
}

// A launch that came while the deployment was being removed used to write a LAUNCH into the folder
// being emptied, which then stayed with that file alone, seen as present and recently launched.
TEST(CleanDeploymentEntry, ALaunchDuringTheDeletionIsRefusedAndLeavesNothing) {
  TempFolder root;
  const auto folder = root.path() / "D";
  testing::write_file(folder / "LAUNCH", "2000-01-01");
  testing::write_file(folder / "PACK" / "app.exe", "app");

  // The rename waits until the launch has been tried.
  std::promise<void> renaming;
  std::promise<void> go_on;
  auto held = go_on.get_future().share();
  const RenamePath slow_rename = [&](const fs::path& from, const fs::path& to) {
    renaming.set_value();
    held.wait();
    return rename_while_held(from, to);
  };
  std::vector<RenamedAside> handed;
  testing::CapturedOutput captured_stdout;
  std::thread cleanup([&] {
    (void)clean_deployment_entry(
        folder, 0, local_today(), [&](RenamedAside aside) { handed.push_back(std::move(aside)); },
        slow_rename);
  });
  renaming.get_future().wait();

  const std::string exe = (folder / "PACK" / "app.exe").string();
  const auto refused = launch_app({exe, "u", "p", "D"}, root.path().string() + "/");
  go_on.set_value();
  cleanup.join();
  const std::string out = captured_stdout.take();

  EXPECT_EQ(refused, std::unexpected(
                         std::string("Deployment D is being removed, please retry in a moment")));
  EXPECT_FALSE(fs::exists(folder)) << out;
  EXPECT_NE(out.find("SUPPRIMÉ : D\n"), std::string::npos) << out;
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(testing::read_file(handed.front().folder / "LAUNCH"), "2000-01-01");

  // Once the deployment is out of its place, a launch fails for want of the module, without
  // bringing a LAUNCH back.
  testing::CapturedOutput later_launch;
  EXPECT_EQ(launch_app({exe, "u", "p", "D"}, root.path().string() + "/"),
            std::unexpected(std::string("Failed to launch application.")));
  (void)later_launch.take();
  EXPECT_FALSE(fs::exists(folder));
}

// The run answers once the expired deployments are out of their place; their files go after, on
// the runtime that the removals were handed. Hidden folders that no live removal owns (a kill's,
// a close's or a failed removal's) are swept; one still owned is left to its removal.
TEST(StartCleanup, AnswersBeforeTheFilesGoAndNothingLooksLikeADeploymentMeanwhile) {
  TempFolder root;
  for (const char* name : {"OLD", "OLDER"}) {
    testing::write_file(root.path() / name / "LAUNCH", "2000-01-01");
    testing::write_file(root.path() / name / "PACK" / "app.exe", "app");
  }
  const auto abandoned = root.path() / ".GONE.removing-Ab12Cd";
  const auto owned = root.path() / ".LIVE.removing-Zz99Yy";
  testing::write_file(abandoned / "PACK" / "app.exe", "app");
  testing::write_file(owned / "PACK" / "app.exe", "app");
  const auto live_removal = OwnerLock::take_folder(owned);
  ASSERT_TRUE(live_removal.has_value());

  asio::io_context runtime;  // runs nothing until the test says so
  auto removals = std::make_shared<BackgroundRemovals>();
  std::promise<void> answered;
  testing::CapturedOutput captured_stdout;
  start_cleanup(
      root.path(), 0,
      [&](RenamedAside folder) { removals->remove(runtime.get_executor(), std::move(folder)); },
      [&] { answered.set_value(); });
  answered.get_future().wait();

  const std::string text = root.path().string() + "/";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root.path()))
    left.push_back(entry.path().filename().string());
  std::ranges::sort(left);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_TRUE(left[0].starts_with(".GONE.removing-"));
  EXPECT_TRUE(left[1].starts_with(".LIVE.removing-"));
  EXPECT_TRUE(left[2].starts_with(".OLD.removing-") || left[2].starts_with(".OLDER.removing-"));
  EXPECT_TRUE(left[3].starts_with(".OLD.removing-") || left[3].starts_with(".OLDER.removing-"));
  for (const char* name : {"OLD", "OLDER"}) {
    EXPECT_FALSE(dir_exists(text + name)) << name;
    EXPECT_EQ(launch_app({text + name + "/PACK/app.exe", "u", "p", name}, text),
              std::unexpected(std::string("Failed to launch application.")));
  }

  runtime.run();
  removals->wait_until_idle();
  (void)captured_stdout.take();
  left.clear();
  for (const auto& entry : fs::directory_iterator(root.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{owned.filename().string()});
}

}  // namespace
}  // namespace launcher
