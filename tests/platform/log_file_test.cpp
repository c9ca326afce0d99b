#include "platform/log_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;

fs::path numbered(const fs::path& log, int number) {
  fs::path name = log;
  name += "." + std::to_string(number);
  return name;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The log's lines from the oldest kept file to the current one.
std::vector<std::string> all_lines(const fs::path& log, int kept) {
  std::vector<std::string> lines;
  for (int number = kept; number >= 0; --number) {
    const fs::path file = number == 0 ? log : numbered(log, number);
    for (auto& line : lines_of(read_file(file)))
      lines.push_back(std::move(line));
  }
  return lines;
}

std::string numbered_line(int number) {
  return "line " + std::to_string(1000 + number) + " of the log\n";
}

TEST(LogFile, AppendsWholeLinesInOrderAndMakesItsFolder) {
  TempFolder temp;
  const fs::path log = temp.path() / "state" / "ornevaldis" / "launcher.log";
  LogFile first(log);
  LogFile second(log);  // as another launcher would
  EXPECT_TRUE(first.append("one\n"));
  EXPECT_TRUE(second.append("two\nthree\n"));
  EXPECT_TRUE(first.append("four\n"));
  EXPECT_EQ(read_file(log), "one\ntwo\nthree\nfour\n");
}

TEST(LogFile, RotationKeepsTheNumberOfFilesAndTheirSize) {
  TempFolder temp;
  const fs::path log = temp.path() / "launcher.log";
  const LogFileLimits limits{.max_bytes = 1000, .kept_files = 2};
  LogFile file(log, limits);
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(file.append(numbered_line(i)));

  for (int number = 0; number <= 2; ++number) {
    const fs::path name = number == 0 ? log : numbered(log, number);
    ASSERT_TRUE(fs::exists(name)) << name;
    EXPECT_LE(fs::file_size(name), limits.max_bytes) << name;
  }
  EXPECT_FALSE(fs::exists(numbered(log, 3)));
  // The kept files hold the last lines, whole and in order, down to the last one written.
  const auto lines = all_lines(log, 2);
  ASSERT_FALSE(lines.empty());
  const int first = 200 - static_cast<int>(lines.size());
  EXPECT_GT(first, 0) << "nothing was dropped";
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i] + "\n", numbered_line(first + static_cast<int>(i)));
}

TEST(LogFile, AWriterWhoseFileAnotherRotatedFollowsToTheNewFile) {
  TempFolder temp;
  const fs::path log = temp.path() / "launcher.log";
  const LogFileLimits limits{.max_bytes = 100, .kept_files = 3};
  LogFile slow(log, limits);
  LogFile quick(log, limits);
  ASSERT_TRUE(slow.append(std::string(60, 's') + "\n"));
  // The file is full for the next line: the quick writer rotates it away from under the slow one.
  ASSERT_TRUE(quick.append(std::string(60, 'q') + "\n"));
  ASSERT_TRUE(slow.append("after\n"));
  EXPECT_EQ(read_file(numbered(log, 1)), std::string(60, 's') + "\n");
  EXPECT_EQ(read_file(log), std::string(60, 'q') + "\nafter\n");
  EXPECT_FALSE(fs::exists(numbered(log, 2))) << "the slow writer rotated the new file again";
}

TEST(LogFile, ALogThatCannotBeWrittenLosesItsLinesAndNothingElse) {
  TempFolder temp;
  testing::write_file(temp.path() / "a file", "kept");
  LogFile log(temp.path() / "a file" / "logs" / "launcher.log", {.max_bytes = 10, .kept_files = 1});
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(log.append("a line that goes nowhere\n"));
  EXPECT_EQ(read_file(temp.path() / "a file"), "kept");
}

// Two processes append at once, with a bound small enough that they rotate the log many times
// between them: every line stays whole, each writer's lines keep their order, and the files keep
// their number and bound.
TEST(LogFile, TwoProcessesAtOnceLeaveWholeLinesWithinTheBound) {
  TempFolder temp;
  const fs::path log = temp.path() / "launcher.log";
  constexpr std::uint64_t kMaxBytes = 16 << 10;
  constexpr int kKept = 3;
  constexpr int kLines = 3000;
  std::vector<std::unique_ptr<testing::ChildProcess>> writers;
  for (const char* tag : {"alpha", "omega"}) {
    writers.push_back(std::make_unique<testing::ChildProcess>(
        testing::test_program("log_writer"),
        std::vector<std::string>{"launcher.log", tag, std::to_string(kLines),
                                 std::to_string(kMaxBytes), std::to_string(kKept)},
        temp.path()));
  }
  fs::path go = log;
  go += ".go";
  testing::write_file(go, "");
  for (const char* tag : {"alpha", "omega"}) {
    fs::path done = log;
    done += std::string(".") + tag + ".done";
    for (int i = 0; i < 6000 && !fs::exists(done); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(done)) << tag << " did not finish";
  }
  writers.clear();

  EXPECT_FALSE(fs::exists(numbered(log, kKept + 1)));
  for (int number = 0; number <= kKept; ++number) {
    const fs::path name = number == 0 ? log : numbered(log, number);
    ASSERT_TRUE(fs::exists(name)) << name;
    EXPECT_LE(fs::file_size(name), 2 * kMaxBytes) << name;
  }
  const std::regex whole(R"((alpha|omega) (\d{6}) ([ao]+))");
  std::map<std::string, int> last{{"alpha", -1}, {"omega", -1}};
  int seen = 0;
  for (const auto& line : all_lines(log, kKept)) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, whole)) << "a broken line: " << line;
    const int number = std::stoi(parts[2]);
    EXPECT_EQ(parts[3].str(), std::string(40 + (number % 37), parts[1].str()[0])) << line;
    EXPECT_GT(number, last[parts[1]]) << "out of order: " << line;
    last[parts[1]] = number;
    ++seen;
  }
  // The kept files end with the last lines written: the last line of whichever writer finished
  // last (the other one's may have been rotated out since).
  EXPECT_EQ(std::max(last["alpha"], last["omega"]), kLines - 1);
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace launcher
