#include "clear_deployments/clean_lock.hpp"

#include <gtest/gtest.h>

#include "deployments/date_text.hpp"
#include "support/output_lines.hpp"

namespace launcher {
namespace {

namespace chr = std::chrono;
using namespace std::chrono_literals;
using testing::TempFolder;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

const std::string kTooRecent =
    "Le fichier CLEAN_LOCK existe et est trop récent (moins de 60 minutes)";

// The refusal text of take_clean_lock, or nothing when it took the lock.
std::optional<std::string> refusal(const std::filesystem::path& root,
                                   chr::system_clock::time_point now = chr::system_clock::now()) {
  auto taken = take_clean_lock(root, now);
  if (taken)
    return std::nullopt;
  return taken.error();
}

std::string lock_text(chr::system_clock::time_point at) {
  return format_local_date_time(chr::time_point_cast<chr::nanoseconds>(at));
}

TEST(TakeCleanLock, LockAgeDecides) {
  const auto now = chr::system_clock::now();
  const struct {
    const char* name;
    chr::system_clock::duration age;
    bool refused;
  } cases[] = {
      {"59 min", 59min, true},
      {"60 min 59 s", 60min + 59s, true},
      {"60 min 59.999 s", 60min + 59s + 999ms, true},
      {"61 min", 61min, false},
      {"a day", 24h, false},
      {"in the future", -5min, true},
  };
  for (const auto& c : cases) {
    TempFolder root;
    const auto lock = root.path() / "CLEAN_LOCK";
    const std::string old_lock = lock_text(now - c.age);
    testing::write_file(lock, old_lock);
    const auto message = refusal(root.path(), now);
    if (c.refused) {
      EXPECT_EQ(message, kTooRecent) << c.name;
      EXPECT_EQ(testing::read_file(lock), old_lock) << c.name;
    } else {
      EXPECT_EQ(message, std::nullopt) << c.name;
      EXPECT_EQ(testing::read_file(lock), lock_text(now)) << c.name;
    }
  }
}

TEST(TakeCleanLock, UnusableLocksRefuseAndStay) {
  const struct {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"a word", "bonjour", "Inpossible de récupérer la date depuis le CLEAN_LOCK"},
      {"empty", "", "Inpossible de récupérer la date depuis le CLEAN_LOCK"},
      {"not UTF-8", "2024-03-01 \xff", "Le CLEAN_LOCK n'est pas en UTF8"},
  };
  for (const auto& c : cases) {
    TempFolder root;
    testing::write_file(root.path() / "CLEAN_LOCK", c.content);
    EXPECT_EQ(refusal(root.path()), c.message) << c.name;
    EXPECT_EQ(testing::read_file(root.path() / "CLEAN_LOCK"), c.content) << c.name;
  }
  TempFolder root;
  std::filesystem::create_directory(root.path() / "CLEAN_LOCK");
  EXPECT_EQ(refusal(root.path()), "Impossible de lire le CLEAN_LOCK");
}

TEST(TakeCleanLock, TakesAFreeLockAndTheNextRunIsRefused) {
  TempFolder root;
  const auto now = chr::system_clock::now();
  EXPECT_EQ(refusal(root.path(), now), std::nullopt);
  EXPECT_EQ(parse_local_date_time(testing::read_file(root.path() / "CLEAN_LOCK")),
            chr::time_point_cast<chr::nanoseconds>(now));
  EXPECT_EQ(refusal(root.path(), now + 10s), kTooRecent);

  EXPECT_EQ(refusal(root.path() / "absent"), "Erreur lors de la création du fichier CLEAN_LOCK");
}

TEST(RemoveCleanLock, DeletesTheFileAndReportsIt) {
  TempFolder root;
  testing::write_file(root.path() / "CLEAN_LOCK", "x");
  CaptureStdout();
  remove_clean_lock(root.path());
  remove_clean_lock(root.path());  // nothing there: nothing written
  EXPECT_EQ(GetCapturedStdout(), "Fichier CLEAN_LOCK supprimé\n");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "CLEAN_LOCK"));

  std::filesystem::create_directory(root.path() / "CLEAN_LOCK");
  CaptureStdout();
  remove_clean_lock(root.path());
  EXPECT_EQ(GetCapturedStdout(),
            "Erreur lors de la suppression du fichier CLEAN_LOCK: Is a directory\n");
}

}  // namespace
}  // namespace launcher
