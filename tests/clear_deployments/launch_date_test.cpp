/*
 * Runs record_launch_date on real temporary folders and checks its result, its exact standard
 * output and what is left on disk. Output is captured just around the call, after the folder is
 * prepared.
 */
#include "clear_deployments/launch_date.hpp"

#include <gtest/gtest.h>

#include "clear_deployments/date_text.hpp"
#include "clear_deployments/temp_folder.hpp"

namespace launcher {
namespace {

using testing::TempFolder;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(RecordLaunchDate, ReplacesTheMarkerWithTodaysDateAlone) {
  TempFolder folder;
  // The old content is longer than a date, so a write that did not replace it whole would leave a
  // tail and fail the comparison.
  testing::write_file(folder.path() / "LAUNCH", "1999-01-01\nsomething longer than ten\n");
  CaptureStdout();
  EXPECT_TRUE(record_launch_date(folder.path()).has_value());
  EXPECT_EQ(GetCapturedStdout(), "");
  const std::string content = testing::read_file(folder.path() / "LAUNCH");
  EXPECT_EQ(content, format_date(local_today()));
  // Stops the test before a shorter string is indexed at 4 and 7, the dashes of a date like
  // 2024-03-01.
  ASSERT_EQ(content.size(), 10u);
  EXPECT_EQ(content[4], '-');
  EXPECT_EQ(content[7], '-');
}

TEST(RecordLaunchDate, MissingFolderWritesBothLinesAndNoMarker) {
  TempFolder root;
  const auto folder = root.path() / "absent";
  CaptureStdout();
  const auto result = record_launch_date(folder);
  const std::string out = GetCapturedStdout();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(out, "Creation " + (folder / "LAUNCH").string() +
                     "\nErreur lors de la création du fichier LAUNCH: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(RecordLaunchDate, FolderNamedLaunchIsKept) {
  TempFolder folder;
  // Writing "inside" makes LAUNCH itself a folder, and one that is not empty.
  testing::write_file(folder.path() / "LAUNCH" / "inside", "x");
  CaptureStdout();
  EXPECT_FALSE(record_launch_date(folder.path()).has_value());
  EXPECT_EQ(GetCapturedStdout(), "Erreur lors de la suppression du fichier LAUNCH: Is a directory\n");
  EXPECT_EQ(testing::read_file(folder.path() / "LAUNCH" / "inside"), "x");
}

}  // namespace
}  // namespace launcher
