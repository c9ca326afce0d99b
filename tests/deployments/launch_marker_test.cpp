/*
 * Covers both directions of the LAUNCH marker: record_launch_date replaces the file with today's
 * date, and read_launch_date gets a date back out of it. Writing reports a failure twice, in its
 * result and as lines on standard output, so those tests capture the output. Reading gives an
 * empty optional when it finds no usable date.
 */
#include "deployments/launch_marker.hpp"

#include <gtest/gtest.h>

#include "deployments/date_text.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"

namespace launcher {
namespace {

using testing::TempFolder;

// The old content is longer than a date, so overwriting it without truncation would leave a tail
// after the tenth character. Success prints nothing.
TEST(RecordLaunchDate, ReplacesTheMarkerWithTodaysDateAlone) {
  TempFolder folder;
  testing::write_file(folder.path() / "LAUNCH", "1999-01-01\nsomething longer than ten\n");
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(record_launch_date(folder.path()).has_value());
  EXPECT_EQ(captured_stdout.take(), "");
  const std::string content = testing::read_file(folder.path() / "LAUNCH");
  EXPECT_EQ(content, format_date(local_today()));
  // An assertion that stops the test, since the indexing below needs the full ten characters.
  ASSERT_EQ(content.size(), 10u);
  EXPECT_EQ(content[4], '-');
  EXPECT_EQ(content[7], '-');
}

TEST(RecordLaunchDate, MissingFolderWritesBothLinesAndNoMarker) {
  TempFolder root;
  const auto folder = root.path() / "absent";
  testing::CapturedOutput captured_stdout;
  const auto result = record_launch_date(folder);
  const std::string out = captured_stdout.take();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(out, "Creation " + (folder / "LAUNCH").string() +
                     "\nErreur lors de la création du fichier LAUNCH: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// A download writes the marker in its staging folder; the lines name the deployment folder.
TEST(RecordLaunchDate, LinesNameTheFolderItIsShownAs) {
  // Neither folder is created, so the write fails and the lines appear; they must show "D" and not
  // the staging name.
  TempFolder root;
  const auto staging = root.path() / ".D.installing-abcdef";
  const auto final_folder = root.path() / "D";
  testing::CapturedOutput captured_stdout;
  EXPECT_FALSE(record_launch_date(staging, final_folder).has_value());
  EXPECT_EQ(captured_stdout.take(),
            "Creation " + (final_folder / "LAUNCH").string() +
                "\nErreur lors de la création du fichier LAUNCH: No such file or directory\n");
}

// Removing the old marker fails because it is a folder with content. The work ends there: no
// "Creation" line follows, and the file inside survives because removal is not recursive.
TEST(RecordLaunchDate, FolderNamedLaunchIsKept) {
  TempFolder folder;
  testing::write_file(folder.path() / "LAUNCH" / "inside", "x");
  testing::CapturedOutput captured_stdout;
  EXPECT_FALSE(record_launch_date(folder.path()).has_value());
  EXPECT_EQ(captured_stdout.take(),
            "Erreur lors de la suppression du fichier LAUNCH: Is a directory\n");
  EXPECT_EQ(testing::read_file(folder.path() / "LAUNCH" / "inside"), "x");
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

// Lines are tried in order and a whole line must be the date, apart from a trailing carriage
// return. "hello" is passed over and 2024-03-01 wins over the later 2025-01-01, while "on
// 2024-03-01" does not count. Invalid UTF-8 ends the search only when reached: before the date it
// gives nothing, after it the date has already been found.
TEST(ReadLaunchDate, FirstWholeDateLineCountsAndBadBytesStopTheSearch) {
  TempFolder folder;
  const auto marker = folder.path() / "LAUNCH";
  const auto march_first = std::chrono::year(2024) / 3 / 1;
  const struct {
    const char* name;
    std::string content;
    std::optional<std::chrono::year_month_day> expected;
  } cases[] = {
      {"ten characters", "2024-03-01", march_first},
      {"line end", "2024-03-01\n", march_first},
      {"carriage return", "2024-03-01\r\n", march_first},
      {"empty", "", std::nullopt},
      {"garbage", "not a date at all", std::nullopt},
      {"date on the second line", "hello\n2024-03-01\n2025-01-01", march_first},
      {"date inside a line", "on 2024-03-01", std::nullopt},
      {"invalid UTF-8 first line", "\xff\xfe\n2024-03-01\n", std::nullopt},
      {"invalid UTF-8 after the date", "2024-03-01\n\xff\n", march_first},
  };
  for (const auto& c : cases) {
    testing::write_file(marker, c.content);
    EXPECT_EQ(read_launch_date(folder.path()), c.expected) << c.name;
  }
  // A missing folder reads the same as a marker without a date.
  EXPECT_EQ(read_launch_date(folder.path() / "absent"), std::nullopt);
}

}  // namespace
}  // namespace launcher
