#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_tree.hpp"
#include "platform/held_file_retry.hpp"
#include "support/captured_output.hpp"
#include "support/child_process.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launcher::testing::CapturedOutput;
using launcher::testing::OutputStream;
using launcher::testing::TempFolder;

// Short enough that a test waits out the whole bound without noticing.
constexpr HeldFileRetry kShort{.bound = 400ms, .first_delay = 10ms};

std::error_code win32(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

// A step that answers `failures` in turn, then succeeds.
struct ScriptedStep {
  std::vector<std::error_code> failures;
  std::size_t tries = 0;
  std::error_code operator()() {
    return tries < failures.size() ? failures[tries++] : (++tries, std::error_code());
  }
};

TEST(HeldFileRetry, AHoldThatEndsIsWaitedOutWithALinePerRetry) {
  const struct {
    const char* name;
    std::error_code held;
  } cases[] = {
      {"sharing violation", win32(ERROR_SHARING_VIOLATION)},
      {"lock violation", win32(ERROR_LOCK_VIOLATION)},
      {"access denied", win32(ERROR_ACCESS_DENIED)},
      {"the C runtime's access denied", std::error_code(EACCES, std::generic_category())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStep step{.failures = {c.held, c.held}};
    CapturedOutput errors(OutputStream::Stderr);
    EXPECT_FALSE(
        retry_while_held("C:\\deployments\\X\\PACK\\module.exe", [&] { return step(); }, kShort));
    EXPECT_EQ(step.tries, 3u);
    const auto lines = errors.take_lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      EXPECT_NE(line.find("C:\\deployments\\X\\PACK\\module.exe"), std::string::npos) << line;
      EXPECT_NE(line.find(c.held.message()), std::string::npos) << line;
    }
  }
}

TEST(HeldFileRetry, AHoldPastTheBoundAnswersTheLastError) {
  std::size_t tries = 0;
  CapturedOutput errors(OutputStream::Stderr);
  const auto error = retry_while_held(
      "held.txt",
      [&] {
        ++tries;
        return win32(ERROR_SHARING_VIOLATION);
      },
      kShort);
  EXPECT_EQ(error, win32(ERROR_SHARING_VIOLATION));
  EXPECT_GT(tries, 2u);
  EXPECT_EQ(errors.take_lines().size(), tries - 1);
}

// Only a hold is waited for: any other failure, after a hold or at once, is the answer.
TEST(HeldFileRetry, AnyOtherErrorIsAnsweredAtOnce) {
  for (const auto& other : {win32(ERROR_FILE_NOT_FOUND), win32(ERROR_DISK_FULL),
                            std::error_code(ENOENT, std::generic_category())}) {
    SCOPED_TRACE(other.message());
    EXPECT_FALSE(is_held_file_error(other));
    ScriptedStep at_once{.failures = {other}};
    ScriptedStep after_a_hold{.failures = {win32(ERROR_SHARING_VIOLATION), other}};
    CapturedOutput errors(OutputStream::Stderr);
    EXPECT_EQ(retry_while_held("x", [&] { return at_once(); }, kShort), other);
    EXPECT_EQ(retry_while_held("x", [&] { return after_a_hold(); }, kShort), other);
    EXPECT_EQ(at_once.tries, 1u);
    EXPECT_EQ(after_a_hold.tries, 2u);
    EXPECT_EQ(errors.take_lines().size(), 1u);
  }
}

// A step that keeps its own text: the code decides, the last try's text is the answer.
TEST(HeldFileRetry, AStepWithATextAnswersItsLastText) {
  int tries = 0;
  CapturedOutput errors(OutputStream::Stderr);
  const auto held = retry_while_held(
      "x",
      [&]() -> std::expected<void, StepFailure> {
        ++tries;
        return std::unexpected(
            StepFailure{win32(ERROR_SHARING_VIOLATION), "held, try " + std::to_string(tries)});
      },
      kShort);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), "held, try " + std::to_string(tries));

  const auto lost = retry_while_held(
      "x",
      []() -> std::expected<void, StepFailure> {
        return std::unexpected(StepFailure{win32(ERROR_DISK_FULL), "disk full"});
      },
      kShort);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), "disk full");
}

// Another process that opened a file with no sharing keeps it from being renamed, in the system's
// own words (libstdc++'s rename would say "Input/output error"); once it lets go, the retry gets
// through.
TEST(HeldFileRetry, ARenameOfAHeldFileWaitsForTheHolder) {
  TempFolder temp;
  testing::write_file(temp.path() / "staging" / "module.exe", "program");
  const fs::path held = temp.path() / "staging" / "module.exe";
  testing::ChildProcess holder(testing::test_program("file_holder"),
                               {"staging", "module.exe", "1500", "held.marker"}, temp.path());
  while (!fs::exists(temp.path() / "held.marker"))
    ::Sleep(10);

  const auto refused = move_entry(held, temp.path() / "moved.exe");
  EXPECT_EQ(refused, win32(ERROR_SHARING_VIOLATION)) << refused.message();
  EXPECT_TRUE(is_held_file_error(refused));

  CapturedOutput errors(OutputStream::Stderr);
  EXPECT_FALSE(
      retry_while_held("module.exe", [&] { return move_entry(held, temp.path() / "moved.exe"); }));
  EXPECT_FALSE(errors.take_lines().empty());
  EXPECT_EQ(testing::read_file(temp.path() / "moved.exe"), "program");
}

// Long enough that a wait which does not end early shows as a second try.
constexpr HeldFileRetry kLong{.bound = 60'000ms, .first_delay = 30'000ms};

// A step held for good that ends the waits on its first try, from another thread, while the retry
// goes to sleep or sleeps.
struct StepThatEndsTheWaits {
  std::function<void()> end_waits;
  std::size_t tries = 0;
  // Not std::latch: MinGW's GCC 12 can miss its wake-up on Windows.
  std::promise<void> tried;
  std::future<void> tried_seen = tried.get_future();
  std::jthread ender{[this] {
    tried_seen.wait();
    end_waits();
  }};
  std::error_code operator()() {
    if (tries++ == 0)
      tried.set_value();
    return win32(ERROR_SHARING_VIOLATION);
  }
  ~StepThatEndsTheWaits() {
    if (tries == 0)
      tried.set_value();  // lets the ender end with a test that failed before the step
  }
};

// A cancelled download's steps give up their wait at once, also on a thread started for them,
// and so do its steps that come later.
TEST(HeldFileRetry, ACancelledDownloadStopsWaiting) {
  std::stop_source cancel;
  const HeldFileWaitsStopOn waits(cancel.get_token());
  StepThatEndsTheWaits step{.end_waits = [&] { cancel.request_stop(); }};
  std::error_code error;
  std::jthread worker([&, stop = held_file_waits_stop()] {
    const HeldFileWaitsStopOn worker_waits(stop);
    CapturedOutput errors(OutputStream::Stderr);
    error = retry_while_held("module.exe", [&] { return step(); }, kLong);
  });
  worker.join();
  EXPECT_EQ(error, win32(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(step.tries, 1u);

  ScriptedStep later{.failures = {win32(ERROR_SHARING_VIOLATION)}};
  EXPECT_EQ(retry_while_held("x", [&] { return later(); }, kLong), win32(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(later.tries, 1u);
}

// Another download's cancel ends none of this thread's waits.
TEST(HeldFileRetry, AnotherDownloadsCancelDoesNotStopTheWait) {
  std::stop_source other;
  std::stop_source own;
  const HeldFileWaitsStopOn waits(own.get_token());
  other.request_stop();
  ScriptedStep step{.failures = {win32(ERROR_SHARING_VIOLATION)}};
  CapturedOutput errors(OutputStream::Stderr);
  EXPECT_FALSE(retry_while_held("x", [&] { return step(); }, kShort));
  EXPECT_EQ(step.tries, 2u);
}

// Last in the file: the close ends the waits of the whole process for good.
TEST(HeldFileRetry, TheCloseStopsEveryWait) {
  StepThatEndsTheWaits step{.end_waits = [] { end_held_file_waits(); }};
  CapturedOutput errors(OutputStream::Stderr);
  EXPECT_EQ(retry_while_held(
                "module.exe", [&] { return step(); }, kLong),
            win32(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(step.tries, 1u);

  ScriptedStep later{.failures = {win32(ERROR_SHARING_VIOLATION)}};
  EXPECT_EQ(retry_while_held("x", [&] { return later(); }, kLong), win32(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(later.tries, 1u);
}

}  // namespace
}  // namespace launcher
