/*
 * Runs the required-files step on temporary folders and compares the lines it prints and the files
 * it leaves with a table of cases. For each case the setup prepares the folder and the share, the
 * step runs with its output captured, the lines are matched in order, and an optional check looks
 * at the files. The cases run from nothing to do, through a full unpacking, to a missing share and
 * archives that cannot be unpacked completely.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "prerequisites/prerequisites_step.hpp"
#include "prerequisites/required_files.hpp"
#include "support/captured_output.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ZipEntrySpec;

constexpr std::string_view kSkipped =
    "All required files are already installed, skipping download.";
constexpr std::string_view kDownloaded = "Required files downloaded successfully";

// Builds one entry per required file, all with the same content. A prefix such as "Firefox/" moves
// them into a subfolder of the archive.
std::vector<ZipEntrySpec> all_files_archive(const std::string& prefix, const std::string& content) {
  std::vector<ZipEntrySpec> entries;
  entries.reserve(kRequiredFiles.size());
  for (const auto name : kRequiredFiles)
    entries.push_back({prefix + std::string(name), content});
  return entries;
}

void put_all_files(const fs::path& folder, const std::string& content) {
  fs::create_directories(folder);
  for (const auto name : kRequiredFiles)
    testing::write_file(folder / name, content);
}

// One scenario; its name also becomes the test's name, so it must be unique and made of letters
// and digits only. The check may be null when the printed lines say enough.
struct Case {
  std::string name;
  // Prepares the required-files folder (with a trailing "/") and the share's archive path.
  std::function<void(const fs::path& folder, const fs::path& share)> setup;
  // Expected output; an entry ending with "…" only fixes the start of its line.
  std::vector<std::string> lines;
  std::function<void(const fs::path& folder, const fs::path& root)> check;
};

class PrerequisitesStep : public ::testing::TestWithParam<Case> {};

TEST_P(PrerequisitesStep, WritesTheOutcomeAndLeavesTheFolderAsExpected) {
  const Case& test = GetParam();
  TempFolder root;
  // The empty last part gives the path its trailing separator, which is needed because the local
  // copy's name is appended to it as plain text below. The folder itself is not created here, so a
  // case can leave that to the step.
  const fs::path folder = root.path() / "data" / "ORNEVALDIS" / "Firefox" / "";
  const fs::path share = root.path() / "share" / "launcher-required-files.zip";
  fs::create_directories(share.parent_path());
  test.setup(folder, share);

  testing::CapturedOutput captured_stdout;
  run_prerequisites_step(folder.string(), testing::share_location(share));
  const auto lines = captured_stdout.take_lines();

  std::vector<std::string> expected;
  for (auto line : test.lines) {
    const std::string local_copy = folder.string() + "launcher-required-files.zip";
    // The table is built before the temporary folder exists, so it holds this placeholder, which
    // is replaced by the line with the real path.
    if (line == "EXTRACTING")
      line = "Extracting zip file: " + local_copy;
    expected.push_back(line);
  }
  // Must stop the test on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string marker = "…";
    if (expected[i].ends_with(marker)) {
      // The marker is several bytes long in UTF-8, so its size() is cut off, not a single
      // character.
      const auto prefix = expected[i].substr(0, expected[i].size() - marker.size());
      EXPECT_TRUE(lines[i].starts_with(prefix)) << lines[i];
      EXPECT_GT(lines[i].size(), prefix.size()) << "no description in: " << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
  // Holds for every case, including those where the copy or the unpacking fails.
  EXPECT_FALSE(fs::exists(folder / "launcher-required-files.zip")) << "local copy left behind";
  if (test.check)
    test.check(folder, root.path());
}

const Case kCases[] = {
    {"AllPresentMakesNoCopy",
     [](const fs::path& folder, const fs::path&) { put_all_files(folder, "old"); },  // no archive
     {std::string(kSkipped)},
     nullptr},
    {"FolderNamedLikeAFileCounts",
     [](const fs::path& folder, const fs::path&) {
       put_all_files(folder, "old");
       fs::remove(folder / "xul.dll");
       // A directory in place of the file still gives the "already installed" line, so the step
       // asks only whether the name exists.
       fs::create_directory(folder / "xul.dll");
     },
     {std::string(kSkipped)},
     nullptr},
    {"OneMissingCopiesAndUnpacksTheWholeArchive",
     [](const fs::path& folder, const fs::path& share) {
       // Old and new contents tell the files apart: one missing file makes the step replace those
       // already present too, while keep.txt, which is not in the archive, must survive.
       put_all_files(folder, "old");
       fs::remove(folder / "omni.ja");
       testing::write_file(folder / "keep.txt", "mine");
       testing::write_zip(share, all_files_archive("", "new"));
     },
     {"EXTRACTING", std::string(kDownloaded)},
     [](const fs::path& folder, const fs::path&) {
       EXPECT_TRUE(check_required_files(folder.string()));
       EXPECT_EQ(testing::read_file(folder / "xul.dll"), "new");
       EXPECT_EQ(testing::read_file(folder / "omni.ja"), "new");
       EXPECT_EQ(testing::read_file(folder / "keep.txt"), "mine");
     }},
    {"ShareMissingIsReportedAndTheFolderStillMade",
     [](const fs::path&, const fs::path&) {},
     {"Error while downloading the required files: …"},
     [](const fs::path& folder, const fs::path&) { EXPECT_TRUE(fs::is_directory(folder)); }},
    {"DamagedArchiveIsReportedThenCountsAsDownloaded",
     [](const fs::path&, const fs::path& share) {
       // Begins with the signature of a zip entry, but nothing after it forms an archive, so the
       // copy succeeds and the unpacking fails.
       testing::write_file(share, "PK\x03\x04 this is not a zip archive at all");
     },
     {"EXTRACTING", "Error while extracting zip file: …", std::string(kDownloaded)},
     [](const fs::path& folder, const fs::path&) {
       // The step still prints the "downloaded successfully" line here, so that line does not
       // prove that the files are in place.
       EXPECT_FALSE(check_required_files(folder.string()));
     }},
    {"EntryClimbingOutStopsAndKeepsEarlierEntries",
     [](const fs::path&, const fs::path& share) {
       // The order matters: the entry before the climbing one is written and stays, and the one
       // after it is never reached.
       testing::write_zip(share, {{"AccessibleMarshal.dll", "first"},
                                  {"../escaped.dll", "evil"},
                                  {"freebl3.dll", "after"}});
     },
     {"EXTRACTING", "Error while extracting zip file: Invalid file path", std::string(kDownloaded)},
     [](const fs::path& folder, const fs::path&) {
       EXPECT_EQ(testing::read_file(folder / "AccessibleMarshal.dll"), "first");
       EXPECT_FALSE(fs::exists(folder / "freebl3.dll"));
       // The first parent_path() only drops the trailing separator and the second leaves
       // "Firefox", which gives the ORNEVALDIS folder, where "../escaped.dll" would have landed.
       EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "escaped.dll"));
     }},
    {"FilesInASubfolderUnpackButDoNotSatisfyTheCheck",
     [](const fs::path&, const fs::path& share) {
       testing::write_zip(share, all_files_archive("Firefox/", "nested"));
     },
     {"EXTRACTING", std::string(kDownloaded)},
     [](const fs::path& folder, const fs::path&) {
       EXPECT_EQ(testing::read_file(folder / "Firefox" / "omni.ja"), "nested");
       // The unpacked files lie one level too deep, in Firefox/Firefox, and the check looks only
       // directly in the folder.
       EXPECT_FALSE(check_required_files(folder.string()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrerequisitesStep, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace launcher
