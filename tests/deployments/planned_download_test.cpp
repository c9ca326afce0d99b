/*
 * Checks the download that installs a release from the archive's directory, copying files an
 * installed deployment already holds and fetching the others in byte ranges. Several tests first
 * install archive a as deployment A, then serve the same or a changed archive under a second name,
 * so that A is the source of the copies. What happened is judged from the installed tree compared
 * with the extracted archive, from the requests the server recorded, and from the printed text
 * that tells a planned install from a whole download. One test starts this same executable again
 * and kills it, passing the server's address and the deployments folder through environment
 * variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip/zip_reader.hpp"
#include "archive/zip_fixture.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/installed_tree.hpp"
#include "deployments/planned_download.hpp"
#include "platform/self_executable.hpp"
#include "support/archive_server.hpp"
#include "support/captured_output.hpp"
#include "support/child_process.hpp"
#include "support/environment.hpp"
#include "support/run_task.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::extracted;
using launcher::testing::PythonZipOptions;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::TempFolder;
using launcher::testing::Tree;
using launcher::testing::tree_of;
using launcher::testing::write_file;
using launcher::testing::write_zip_with_python;
using launcher::testing::ZipEntrySpec;

// Where each entry's bytes start in the archive, by name.
std::map<std::string, std::uint64_t> local_offsets(const std::string& archive) {
  // The archive has to be a file to be opened. The folder is declared before the reader, so it
  // outlives it: locals are destroyed in reverse order.
  TempFolder scratch;
  write_file(scratch.path() / "a.zip", archive);
  auto zip = open_zip(scratch.path() / "a.zip");
  EXPECT_TRUE(zip.has_value());
  std::map<std::string, std::uint64_t> offsets;
  const auto entries = read_entries(**zip).value();
  for (const auto& entry : entries)
    offsets[entry.name] = entry.local_offset;
  return offsets;
}

// The first byte of each request's closed range "bytes=A-B"; the tail request is left out.
std::vector<std::uint64_t> range_starts(const ArchiveServer& server) {
  std::vector<std::uint64_t> starts;
  for (const auto& seen : server.requests()) {
    // "bytes=" is six characters long, so for "bytes=500-899" the substring is "500-899" and
    // stoull stops at the dash, giving 500. A tail request such as "bytes=-256" has no first byte
    // to read, and a request without a range is skipped as well.
    if (seen.range.starts_with("bytes=") && !seen.range.starts_with("bytes=-"))
      starts.push_back(std::stoull(seen.range.substr(6)));
  }
  return starts;
}

// Builds the archives for the tests below. Two calls of release() give the same bytes for each
// file not named in `changes`, which is what lets the second release find them in the first one's
// deployment.
class PlannedDownloadTest : public DownloadDeploymentTest {
 protected:
  // A release of 40 files of 16 kB that do not compress (so that the archive is several times
  // its requested tail), in Deflate and Stored alternately, with `changes` in place of some.
  static std::vector<ZipEntrySpec> release(const std::map<std::string, std::string>& changes = {},
                                           const std::set<std::string>& removed = {}) {
    std::vector<ZipEntrySpec> entries{{"PACK/", ""}};
    for (unsigned i = 0; i < 40; ++i) {
      const std::string name = "PACK/f" + std::to_string(i) + ".bin";
      // Tested before `changes`, so a name given in both is left out.
      if (removed.contains(name))
        continue;
      const auto changed = changes.find(name);
      // The file's number seeds its content, so each file differs from the others yet comes out
      // the same on the next call. f0 alone carries execute bits.
      entries.push_back({name,
                         changed != changes.end() ? changed->second : semi_random_bytes(16000, i),
                         i % 2 == 0 ? ZIP_CM_DEFLATE : ZIP_CM_STORE, i == 0 ? 0755u : 0644u});
    }
    // Names outside "PACK/f" are additions and go at the archive's end, while those inside were
    // replaced in place above. A change for a numbered file that the loop did not write, such as
    // "PACK/f40.bin", is therefore dropped without a word.
    for (const auto& [name, content] : changes) {
      if (!name.starts_with("PACK/f"))
        entries.push_back({name, content});
    }
    return entries;
  }

  static std::string zip_of(const std::vector<ZipEntrySpec>& entries) { return zip_bytes(entries); }
  // As a streaming writer makes it (the build machine's python3).
  static std::string streamed_zip_of(const std::vector<ZipEntrySpec>& entries,
                                     const PythonZipOptions& options) {
    TempFolder scratch;
    write_zip_with_python(scratch.path() / "a.zip", entries, options);
    return read_file(scratch.path() / "a.zip");
  }

  // Ranges with both ends given are what the plan asks for its entries with; the remaining options
  // keep their defaults.
  static ArchiveServer::Options with_ranges() { return {.closed_ranges = true}; }
};

// Installs a first release with nothing to copy from, then a second one with three files changed,
// one added and one removed. The copies, the ranges, the byte count and the progress of the second
// are all checked against that difference.
TEST_F(PlannedDownloadTest, ASecondReleaseFetchesOnlyWhatChangedAndCopiesTheRest) {
  const std::string a = zip_of(release());
  {
    ArchiveServer server(a, with_ranges());
    testing::CapturedOutput captured;
    const auto result = download("A", server.url());
    const std::string out = captured.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_NE(out.find("Downloading the whole archive: no installed deployment holds any of its "
                       "files"),
              std::string::npos)
        << out;
    EXPECT_TRUE(range_starts(server).empty()) << "nothing to copy: the archive streams whole";
  }
  // The comparison is made inside ASSERT_TRUE, so a failure does not print the contents of both
  // trees.
  ASSERT_TRUE(tree_of(root() / "A") == extracted(a));
  const Tree a_installed = tree_of(root() / "A");

  // The seeds lie outside 0 to 39, so the new contents match no file of A. f3 and f11 keep their
  // 16000 bytes and differ in content alone, while f10 also changes size. f10 and f11 are
  // neighbours in the archive, one in Deflate and one Stored.
  const std::map<std::string, std::string> changes{{"PACK/f3.bin", semi_random_bytes(16000, 103)},
                                                   {"PACK/f10.bin", semi_random_bytes(9000, 110)},
                                                   {"PACK/f11.bin", semi_random_bytes(16000, 111)},
                                                   {"data/new.txt", semi_random_bytes(20000, 200)}};
  const std::string b = zip_of(release(changes, {"PACK/f20.bin"}));
  ArchiveServer server(b, with_ranges());
  // Drops the events of A's download, as the checks at the end compare each event with the one
  // before it.
  progress_.events.clear();
  testing::CapturedOutput captured;
  const auto result = download("B", server.url());
  const std::string out = captured.take();
  ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;

  EXPECT_TRUE(tree_of(root() / "B") == extracted(b));
  EXPECT_TRUE(tree_of(root() / "A") == a_installed) << "the source is left as it was";
  // f0 is the same in both releases, so this looks at a copied file: the copy must be executable
  // too.
  if (testing::platform_facts().execute_bits) {
    EXPECT_NE(fs::status(root() / "B" / "PACK" / "f0.bin").permissions() & fs::perms::owner_exec,
              fs::perms::none);
  }
  // Only the changed and added entries' bytes were asked for, beside the archive's end.
  const auto offsets = local_offsets(b);
  std::set<std::uint64_t> changed_offsets;
  for (const auto& [name, content] : changes)
    changed_offsets.insert(offsets.at(name));
  // Each range must start at a changed entry, but not every changed entry needs a range of its
  // own: one that starts at f10 may run on through f11.
  for (const auto start : range_starts(server))
    EXPECT_TRUE(changed_offsets.contains(start)) << "a range from byte " << start;
  std::uint64_t changed_bytes = 0;
  // The four contents come to 61000 bytes and the allowance to 800, so at most 61800 bytes may be
  // sent beyond the tail. Copied files fetched by mistake, at 16000 bytes each, would soon exceed
  // that.
  for (const auto& [name, content] : changes)
    changed_bytes += content.size() + 200;  // its headers, name and descriptor at most
  EXPECT_LE(server.body_bytes_sent(), kArchiveTailSize + changed_bytes);
  // Of the 40 numbered files, f20 is gone and f3, f10 and f11 are changed, which leaves 36 to
  // copy.
  EXPECT_NE(out.find("Installing from the archive's directory: 36 files"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("Downloading the whole archive"), std::string::npos) << out;

  // Stops the test here when no event came, since back() on an empty vector is undefined.
  ASSERT_FALSE(progress_.events.empty());
  EXPECT_EQ(progress_.events.back().percent, 100u);
  EXPECT_EQ(progress_.events.back().total, b.size());
  for (std::size_t i = 1; i < progress_.events.size(); ++i)
    EXPECT_GT(progress_.events[i].percent, progress_.events[i - 1].percent);
  expect_no_temporary_folder();
}

// A file changed on the disk keeps its size and time: only its checksum tells, and it is fetched.
TEST_F(PlannedDownloadTest, AFileChangedOnTheDiskIsFetchedInstead) {
  const std::string a = zip_of(release());
  {
    ArchiveServer server(a, with_ranges());
    ASSERT_TRUE(download("A", server.url()).has_value());
  }
  const fs::path changed = root() / "A" / "PACK" / "f5.bin";
  // Read before the file is written, because writing moves the time on; it is put back afterwards.
  const auto time = fs::last_write_time(changed);
  std::string content = read_file(changed);
  // XOR with a value other than zero is certain to change the byte, and the length stays the same.
  content[100] = static_cast<char>(content[100] ^ 0x55);
  write_file(changed, content);
  fs::last_write_time(changed, time);

  ArchiveServer server(a, with_ranges());
  const auto result = download("B", server.url());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(tree_of(root() / "B") == extracted(a));
  // The archive is the one A was installed from, so without the edit each file could be copied.
  // Exactly one range, starting at f5, shows that the edited file was noticed and that no other
  // was fetched.
  EXPECT_EQ(range_starts(server), std::vector<std::uint64_t>{local_offsets(a).at("PACK/f5.bin")});
  EXPECT_EQ(read_file(changed), content) << "the source is left as it was";
}

// Servers that give no ranges, or whose archive changes under the download, get the whole archive
// installed, never a mix of two.
TEST_F(PlannedDownloadTest, WithoutRangesOrWithAChangedArchiveTheWholeArchiveIsInstalled) {
  // b differs from a in f3 and c differs from a in f1. A plan made from b copies the old f1 from
  // A, so a tree that kept part of that plan after the switch to c would not equal c's.
  const std::string a = zip_of(release());
  const std::string b = zip_of(release({{"PACK/f3.bin", "changed"}}));
  const std::string c = zip_of(release({{"PACK/f1.bin", "changed"}}));
  {
    SCOPED_TRACE("no ranges");
    ArchiveServer server(a, {.ranges = false});
    testing::CapturedOutput captured;
    ASSERT_TRUE(download("A", server.url()).has_value());
    EXPECT_TRUE(tree_of(root() / "A") == extracted(a));
    EXPECT_EQ(server.requests().size(), 1u) << "the first answer was the whole archive";
    EXPECT_EQ(captured.take().find("Installing from the archive's directory"), std::string::npos);
  }
  {
    SCOPED_TRACE("the archive changes after its directory was read");
    // With A installed, b's directory plans copies and one range, which reaches the server once
    // it holds c.
    ArchiveServer server(b, with_ranges());
    progress_.events.clear();
    testing::CapturedOutput captured;
    // The progress callback serves as a way into the running download: its first call swaps the
    // archive, and the flag keeps later calls from doing so again.
    bool replaced = false;
    const auto result =
        download("C", server.url(), std::chrono::seconds(60), {}, [&](const Progress&) {
          if (!replaced)
            server.replace_archive(c);
          replaced = true;
        });
    const std::string out = captured.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_TRUE(tree_of(root() / "C") == extracted(c));
    EXPECT_NE(out.find("Downloading the whole archive: the server answered a range with the "
                       "whole archive"),
              std::string::npos)
        << out;
    // The percentage must keep rising across the change from the plan to the whole download,
    // without starting again from a lower value.
    for (std::size_t i = 1; i < progress_.events.size(); ++i)
      EXPECT_GT(progress_.events[i].percent, progress_.events[i - 1].percent);
    // The whole download takes the plan's staging folder over: announced and dated once.
    const std::string announced = "creating deployment directory ";
    // Checked first because find and rfind also agree when the text is absent, both giving npos.
    // Once it is known to be there, equal positions mean that it was printed once.
    EXPECT_NE(out.find(announced), std::string::npos) << out;
    EXPECT_EQ(out.find(announced), out.rfind(announced)) << out;
    const std::time_t now = std::time(nullptr);
    // Ten characters for a date such as 2001-02-03, and one for the closing NUL.
    char today[11];
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(read_file(root() / "C" / "LAUNCH"), today);
  }
  {
    SCOPED_TRACE("a range answered with bytes that are not the archive's");
    // A holds each file of b except f3, so the plan has to fetch f3 and meets the wrong bytes
    // there.
    ArchiveServer server(b, {.closed_ranges = true, .wrong_range_bytes = true});
    testing::CapturedOutput captured;
    const auto result = download("D", server.url());
    const std::string out = captured.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_TRUE(tree_of(root() / "D") == extracted(b));
    EXPECT_NE(out.find("Downloading the whole archive: an entry does not hold what the directory "
                       "says"),
              std::string::npos)
        << out;
    const std::string announced = "creating deployment directory ";
    EXPECT_EQ(out.find(announced), out.rfind(announced)) << out;
  }
  expect_no_temporary_folder();
}

// An archive smaller than the end asked for first is all in with that answer: nothing more is
// asked for.
TEST_F(PlannedDownloadTest, AnArchiveThatComesWholeWithItsEndIsInstalledFromThat) {
  const std::string small = zip_of({{"PACK/", ""},
                                    {"PACK/app.exe", "run", ZIP_CM_STORE, 0755},
                                    {"data/readme.txt", semi_random_bytes(5000, 3)}});
  ArchiveServer server(small, with_ranges());
  const auto result = download("A", server.url());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(tree_of(root() / "A") == extracted(small));
  EXPECT_EQ(server.requests().size(), 1u);
  ASSERT_FALSE(progress_.events.empty());
  EXPECT_EQ(progress_.events.back(), (Progress{small.size(), small.size(), 100}));
  expect_no_temporary_folder();
}

// A is installed first so that the second download has files to copy. The stop is requested from
// within the progress callback, so it reaches a download already under way, and the error must be
// the cancellation text itself.
TEST_F(PlannedDownloadTest, ACancelledPlannedDownloadLeavesNothing) {
  const std::string a = zip_of(release());
  {
    ArchiveServer server(a, with_ranges());
    ASSERT_TRUE(download("A", server.url()).has_value());
  }
  ArchiveServer server(zip_of(release({{"PACK/f9.bin", "changed"}})), with_ranges());
  std::stop_source cancel;
  const auto result = download("B", server.url(), std::chrono::seconds(60), cancel.get_token(),
                               [&](const Progress&) { cancel.request_stop(); });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kDownloadCancelled);
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1)
      << "A alone: no deployment B and no staging folder";
  expect_no_temporary_folder();
}

// Entries whose sizes a streaming writer left to data descriptors are placed by the directory,
// and decoded from their ranges like any other.
TEST_F(PlannedDownloadTest, AnArchiveWithDataDescriptorsInstallsFromItsRanges) {
  if (!testing::platform_facts().build_tools)
    GTEST_SKIP() << "python3 writes the archive";
  // The same release is written with ordinary and with ZIP64 descriptors, as the two differ in the
  // width of their size fields: four bytes against eight.
  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "ZIP64 descriptors" : "descriptors");
    const std::string a = streamed_zip_of(release(), {.descriptors = true, .zip64 = zip64});
    ArchiveServer server(a, with_ranges());
    testing::CapturedOutput captured;
    const auto result = download("A", server.url());
    const std::string out = captured.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_TRUE(tree_of(root() / "A") == extracted(a));
    // With no deployment installed there is nothing to copy, and the output has to report zero
    // copies.
    EXPECT_NE(out.find("0 files (0 bytes of the archive) copied"), std::string::npos) << out;
    // The next pass uses the same name and must again find nothing installed, or its files could
    // be copied instead of fetched.
    fs::remove_all(root() / "A");
  }
}

// Where the test below tells the download it starts in a process of its own what to install.
constexpr const char* kKilledUrlVariable = "LAUNCHER_TEST_KILLED_DOWNLOAD_URL";
constexpr const char* kKilledRootVariable = "LAUNCHER_TEST_KILLED_DOWNLOAD_ROOT";

// The download that the test below kills: it runs only in the process that test starts.
TEST(KilledPlannedDownload, RunsOnlyInTheProcessThatIsKilled) {
  const char* url = std::getenv(kKilledUrlVariable);
  const char* root = std::getenv(kKilledRootVariable);
  // In an ordinary run of the suite the variables are not set and this test skips itself.
  if (url == nullptr || root == nullptr)
    GTEST_SKIP() << "started by the kill test only";
  HttpClient http;
  (void)testing::run_task(download_deployment(http, {.deployments_root = root}, "B", url,
                                              [](const Progress&) { return true; }));
}

// A download killed while it reads the directory, or once its copies are made and its ranges
// under way, leaves no deployment folder; the next download sweeps what it left and installs.
TEST_F(PlannedDownloadTest, AKilledDownloadLeavesNoDeploymentAndTheNextOneSweepsItsFolders) {
  // The child process is this test program itself, started again with a filter that selects the
  // one test above.
  const auto self = running_executable();
  ASSERT_TRUE(self.has_value()) << self.error();
  const std::string a = zip_of(release());
  {
    ArchiveServer server(a, with_ranges());
    ASSERT_TRUE(download("A", server.url()).has_value());
  }
  // One changed file makes the plan need both copies from A and a range, so that the second case
  // has a request to be killed in.
  const std::string b = zip_of(release({{"PACK/f7.bin", semi_random_bytes(16000, 107)}}));
  struct Case {
    const char* label;
    std::size_t hang_from;  // the request the download is killed waiting for
  };
  for (const auto& c :
       {Case{"during the directory's request", 0}, Case{"during the ranges, the copies made", 1}}) {
    SCOPED_TRACE(c.label);
    {
      ArchiveServer server(b, {.closed_ranges = true, .hang_from_request = c.hang_from});
      // Both variables are set before the child is declared, as it takes over the environment when
      // it starts.
      testing::ScopedEnvironment url(kKilledUrlVariable, server.url());
      testing::ScopedEnvironment where(kKilledRootVariable, root_text());
      testing::ChildProcess child(*self, {"--gtest_filter=KilledPlannedDownload.*"}, temp_.path());
      // Waits until the download stands at that request (a bound, not a measure).
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Requests are counted from zero: with hang_from 0 the loop waits for a count of 1, and with
      // 1 for a count of 2. The server leaves that request hanging, so the download cannot finish
      // between this check and the kill.
      while (server.seen_count() <= c.hang_from && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_GT(server.seen_count(), c.hang_from) << "the download never got there";
      child.kill();
    }
    EXPECT_FALSE(fs::exists(root() / "B")) << "nothing half-installed under the name";
    // Looked for in the second case alone: in the first, the download was killed before it had
    // read the directory that its copies are planned from.
    if (c.hang_from > 0) {
      bool staging_left = false;
      for (const auto& item : fs::directory_iterator(root()))
        staging_left =
            staging_left || item.path().filename().string().starts_with(".B.installing-");
      EXPECT_TRUE(staging_left) << "the killed download's copies are in its staging folder";
    }

    // A new server that answers each request, holding the same archive, for the download that has
    // to clear up and succeed.
    ArchiveServer server(b, with_ranges());
    const auto result = download("B", server.url());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(tree_of(root() / "B") == extracted(b));
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root()))
      names.push_back(item.path().filename().string());
    // A folder is listed in no particular order, so the names are sorted before they are compared.
    // The list takes in names that begin with a dot, which is how a leftover staging folder would
    // show.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"})) << "the killed one's staging is swept";
    expect_no_temporary_folder();
    // The next case must start from A alone: a B left here would fail its check that no such
    // folder exists, and would offer the changed f7 for copying, so that no range was needed.
    fs::remove_all(root() / "B");
  }
}

}  // namespace
}  // namespace launcher
