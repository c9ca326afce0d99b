#include "clear_deployments/cleanup_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "deployments/date_text.hpp"
#include "support/output_lines.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using testing::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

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

  CaptureStdout();
  CaptureStderr();
  run_cleanup(root.path(), 1440);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(GetCapturedStderr(), "");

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
  CaptureStdout();
  run_cleanup(root.path(), 1440);
  EXPECT_NE(GetCapturedStdout().find("Fichier CLEAN_LOCK supprimé"), std::string::npos);
}

TEST(RunCleanup, RefusedRunsTouchNothing) {
  TempFolder root;
  CaptureStdout();
  run_cleanup(root.path() / "absent", 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Event de demande de nettoyage des déploiements locaux reçu\n"
            "deployments list directory does not exist, this should not happen, aborting\n");
  EXPECT_FALSE(fs::exists(root.path() / "absent"));

  testing::write_file(root.path() / "CLEAN_LOCK", "bonjour");
  testing::write_file(root.path() / "OLD" / "LAUNCH", "2000-01-01");
  CaptureStdout();
  run_cleanup(root.path(), 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Event de demande de nettoyage des déploiements locaux reçu\n"
            "Inpossible de récupérer la date depuis le CLEAN_LOCK\n");
  EXPECT_TRUE(fs::exists(root.path() / "OLD" / "LAUNCH"));
  EXPECT_EQ(testing::read_file(root.path() / "CLEAN_LOCK"), "bonjour");
}

TEST(RunCleanup, NameThatIsNotUnicodeIsReportedOnStandardErrorAndKept) {
  if (!testing::platform_facts().names_are_bytes)
    GTEST_SKIP() << "file names are UTF-16 here; tests/windows has the case for them";
  TempFolder root;
  const fs::path odd = root.path() / "bad\xff\\name";
  testing::write_file(odd / "LAUNCH", "2000-01-01");
  CaptureStdout();
  CaptureStderr();
  run_cleanup(root.path(), 0);
  GetCapturedStdout();
  EXPECT_EQ(GetCapturedStderr(), "Error while cleaning DirEntry(\"" + root.path().string() +
                                     "/bad\\xFF\\\\name\"): Error while getting deployment name "
                                     "from path\n");
  EXPECT_TRUE(fs::exists(odd / "LAUNCH"));
}

}  // namespace
}  // namespace launcher
