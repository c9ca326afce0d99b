#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archive/stream_fixture.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip_fixture.hpp"
#include "platform/name_case.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::read_file;
using launcher::testing::stream_into;
using launcher::testing::TempFolder;
using launcher::testing::write_zip;
using Outcome = StreamedZipResult::Outcome;

// Each file below the folder with its content, names as stored on disk.
std::map<std::string, std::string> files_of(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file())
      files[fs::relative(item.path(), root).generic_string()] = read_file(item.path());
  }
  return files;
}

// Two entries whose names differ only in case name one file where the file system folds case (on
// Windows): the later one is what remains, as for names that are the same, however the threads
// run; the stream stops at the second before writing it, and the whole file is extracted. Where
// names keep their case, both are files of their own.
TEST(CaseNamesakes, TheLaterOneWinsOnEveryRunWhereCaseFolds) {
  // Each above the in-memory cap, so that each goes to a decoding thread of its own.
  const std::string first(5 << 20, 'A');
  const std::string later(5 << 20, 'B');
  TempFolder temp;
  const auto zip = temp.path() / "a.zip";
  write_zip(
      zip,
      {{"PACK/App.exe", first}, {"Small.txt", "a"}, {"PACK/app.exe", later}, {"small.txt", "b"}});
  fs::create_directories(temp.path() / "probe");
  const bool folds = folder_folds_case(temp.path() / "probe");

  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto dest = temp.path() / ("streamed-" + std::to_string(run));
    const auto result = stream_into(zip, dest, std::size_t{64} * 1024, nullptr, 2);
    ASSERT_TRUE(result.has_value()) << result.error();
    if (folds) {
      EXPECT_EQ(result->outcome, Outcome::FallBack);
      EXPECT_EQ(result->reason, "the name PACK/app.exe appears twice");
      fs::remove_all(dest);
      ASSERT_TRUE(extract_zip(zip, dest, {.workers = Workers::Parallel}).has_value());
    } else {
      EXPECT_EQ(result->outcome, Outcome::Installed) << result->reason;
    }
    const auto whole = temp.path() / ("whole-" + std::to_string(run));
    ASSERT_TRUE(extract_zip(zip, whole, {.workers = Workers::Parallel}).has_value());

    for (const auto& folder : {dest, whole}) {
      const auto files = files_of(folder);
      if (folds) {
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(read_file(folder / "PACK" / "app.exe"), later);
        EXPECT_EQ(read_file(folder / "small.txt"), "b");
      } else {
        EXPECT_EQ(files, (std::map<std::string, std::string>{{"PACK/App.exe", first},
                                                             {"PACK/app.exe", later},
                                                             {"Small.txt", "a"},
                                                             {"small.txt", "b"}}));
      }
    }
    fs::remove_all(dest);
    fs::remove_all(whole);
  }
}

}  // namespace
}  // namespace launcher
