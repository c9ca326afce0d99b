#include "clear_deployments/clean_lock.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "deployments/date_text.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;
using namespace std::chrono_literals;
using testing::TempFolder;

const std::string kTooRecent =
    "Le fichier CLEAN_LOCK existe et est trop récent (moins de 60 minutes)";

// The refusal text of take_clean_lock, or nothing when it took the lock (and then let it go,
// leaving the file as a run that died would).
std::optional<std::string> refusal(const fs::path& root,
                                   chr::system_clock::time_point now = chr::system_clock::now()) {
  auto taken = take_clean_lock(root, now);
  if (taken)
    return std::nullopt;
  return taken.error();
}

std::string lock_text(chr::system_clock::time_point at) {
  return format_local_date_time(chr::time_point_cast<chr::nanoseconds>(at));
}

// A lock that no live run holds was left by a run that died: it no longer blocks anything.
TEST(TakeCleanLock, ALockNobodyHoldsIsTakenAtOnceWhateverItHolds) {
  const auto now = chr::system_clock::now();
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"written a minute ago", lock_text(now - 1min)},
      {"written 59 minutes ago", lock_text(now - 59min)},
      {"in the future", lock_text(now + 5min)},
      {"a word", "bonjour"},
      {"empty", ""},
      {"not UTF-8", "2024-03-01 \xff"},
  };
  for (const auto& c : cases) {
    TempFolder root;
    const auto lock = root.path() / "CLEAN_LOCK";
    testing::write_file(lock, c.content);
    EXPECT_EQ(refusal(root.path(), now), std::nullopt) << c.name;
    EXPECT_EQ(testing::read_file(lock), lock_text(now)) << c.name;
  }

  // A huge leftover is not read: it is rewritten with the date.
  TempFolder root;
  const auto lock = root.path() / "CLEAN_LOCK";
  testing::write_file(lock, "x");
  fs::resize_file(lock, 50u << 20);
  EXPECT_EQ(refusal(root.path(), now), std::nullopt);
  EXPECT_EQ(testing::read_file(lock), lock_text(now));
}

TEST(TakeCleanLock, AHeldLockRefusesUntilItsRunRemovesIt) {
  TempFolder root;
  const auto lock = root.path() / "CLEAN_LOCK";
  const auto now = chr::system_clock::now();
  auto first = take_clean_lock(root.path(), now);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(parse_local_date_time(testing::read_file(lock)),
            chr::time_point_cast<chr::nanoseconds>(now));

  // Whatever its date says: a day-old text changes nothing while the run lives.
  testing::write_file(lock, lock_text(now - 24h));
  EXPECT_EQ(refusal(root.path(), now + 2h), kTooRecent);
  EXPECT_EQ(testing::read_file(lock), lock_text(now - 24h));

  testing::CapturedOutput captured_stdout;
  remove_clean_lock(std::move(*first));
  EXPECT_EQ(captured_stdout.take(), "Fichier CLEAN_LOCK supprimé\n");
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_EQ(refusal(root.path(), now + 10s), std::nullopt);
}

TEST(TakeCleanLock, ALockThatCannotBeOpenedOrCreatedRefuses) {
  TempFolder root;
  fs::create_directory(root.path() / "CLEAN_LOCK");
  EXPECT_EQ(refusal(root.path()), "Impossible de lire le CLEAN_LOCK");

  // Windows makes links only with a privilege, Wine not at all: checked where one can be made.
  TempFolder linked;
  testing::write_file(linked.path() / "elsewhere", "2000-01-01 00:00:00 +00:00");
  std::error_code refused;
  fs::create_symlink(linked.path() / "elsewhere", linked.path() / "CLEAN_LOCK", refused);
  if (!refused) {
    EXPECT_EQ(refusal(linked.path()), "Impossible de lire le CLEAN_LOCK");
    EXPECT_EQ(testing::read_file(linked.path() / "elsewhere"), "2000-01-01 00:00:00 +00:00");
  }

  EXPECT_EQ(refusal(root.path() / "absent"), "Erreur lors de la création du fichier CLEAN_LOCK");
}

// Where a number of threads wait for each other before going on. Not std::latch: the standard
// library of MinGW-w64's GCC 12 waits on atomics with a condition variable that the last arrival
// notifies without its mutex, so a waiter that has just seen the count still open can miss that
// wake-up and sleep for ever (a few hundred meetings of two threads under Wine were enough).
class Meeting {
 public:
  explicit Meeting(int expected) : missing_(expected) {}

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--missing_ == 0) {
      all_here_.notify_all();
      return;
    }
    all_here_.wait(lock, [this] { return missing_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  int missing_;
};

// Taking the lock used to be a test and then a write: two runs started together both passed.
TEST(TakeCleanLock, TwoRunsStartedTogetherNeverBothTakeIt) {
  TempFolder root;
  for (int round = 0; round < 50; ++round) {
    if (round % 2 == 1)
      testing::write_file(root.path() / "CLEAN_LOCK", "left by a run that died");
    std::expected<CleanLock, std::string> results[2] = {std::unexpected(""), std::unexpected("")};
    Meeting start(2);
    Meeting tried(2);
    auto run = [&](int which) {
      start.arrive_and_wait();
      results[which] = take_clean_lock(root.path());
      tried.arrive_and_wait();  // the winner holds the lock until both have tried
    };
    std::thread other(run, 1);
    run(0);
    other.join();

    const int taken = int{results[0].has_value()} + int{results[1].has_value()};
    ASSERT_EQ(taken, 1) << "round " << round;
    auto& held = results[0].has_value() ? results[0] : results[1];
    const auto& refused = results[0].has_value() ? results[1] : results[0];
    EXPECT_EQ(refused.error(), kTooRecent);
    testing::CapturedOutput captured_stdout;
    remove_clean_lock(std::move(*held));
    (void)captured_stdout.take();
  }
}

TEST(RemoveCleanLock, ALockReplacedDuringTheRunIsLeftToItsNewOwner) {
  TempFolder root;
  const auto lock = root.path() / "CLEAN_LOCK";
  auto mine = take_clean_lock(root.path());
  ASSERT_TRUE(mine.has_value());
  // Taken away by hand during the run (moved rather than deleted: Windows keeps the name of a
  // deleted file until its last handle is closed), then taken by another run.
  fs::rename(lock, root.path() / "CLEAN_LOCK.moved");
  auto theirs = take_clean_lock(root.path());
  ASSERT_TRUE(theirs.has_value());
  const std::string their_text = testing::read_file(lock);

  testing::CapturedOutput captured_stdout;
  remove_clean_lock(std::move(*mine));
  EXPECT_EQ(captured_stdout.take(), "");
  EXPECT_EQ(testing::read_file(lock), their_text);
  EXPECT_EQ(refusal(root.path()), kTooRecent);
}

// Where the file system cannot lock files, the date written in the lock decides.
TEST(CheckLockDate, WithoutFileLocksTheAgeOfTheDateDecides) {
  const auto now = chr::system_clock::now();
  const struct {
    const char* name;
    std::string content;
    std::optional<std::string> message;
  } cases[] = {
      {"59 min", lock_text(now - 59min), kTooRecent},
      {"60 min 59 s", lock_text(now - 60min - 59s), kTooRecent},
      {"60 min 59.999 s", lock_text(now - 60min - 59s - 999ms), kTooRecent},
      {"61 min", lock_text(now - 61min), std::nullopt},
      {"a day, with a line end", lock_text(now - 24h) + "\r\n", std::nullopt},
      {"in the future", lock_text(now + 5min), kTooRecent},
      {"a word", "bonjour", "Inpossible de récupérer la date depuis le CLEAN_LOCK"},
      {"empty", "", "Inpossible de récupérer la date depuis le CLEAN_LOCK"},
      {"not UTF-8", "2024-03-01 \xff", "Le CLEAN_LOCK n'est pas en UTF8"},
      {"longer than a date", lock_text(now - 24h) + std::string(kCleanLockReadLimit, ' '),
       "Inpossible de récupérer la date depuis le CLEAN_LOCK"},
  };
  for (const auto& c : cases) {
    const auto checked = check_lock_date(c.content, now);
    if (c.message) {
      EXPECT_EQ(checked, std::unexpected(*c.message)) << c.name;
    } else {
      EXPECT_TRUE(checked.has_value()) << c.name << ": " << checked.error();
    }
  }
}

}  // namespace
}  // namespace launcher
