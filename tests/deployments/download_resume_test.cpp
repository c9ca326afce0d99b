#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <stop_token>
#include <string>

#include "archive/zip_fixture.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/installed_tree.hpp"
#include "deployments/planned_download.hpp"
#include "support/archive_server.hpp"
#include "support/captured_output.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::extracted;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;
using launcher::testing::TempFolder;
using launcher::testing::Tree;
using launcher::testing::tree_of;
using launcher::testing::write_file;
using launcher::testing::write_zip;
using launcher::testing::write_zip_with_python;
using launcher::testing::ZipEntrySpec;

// The first request of every download, which this server (open-ended ranges only) answers with
// the whole archive.
const std::string kTailRequest = "bytes=-" + std::to_string(kArchiveTailSize);

class DownloadResumeTest : public DownloadDeploymentTest {
 protected:
  // Two Deflate entries around a large one that does not compress, so that cuts can fall in a
  // header, in data and in the central directory.
  static std::string archive(unsigned seed = 1) {
    return zip_bytes({{"PACK/", ""},
                      {"PACK/app.exe", semi_random_bytes(300000, seed), ZIP_CM_DEFLATE, 0755},
                      {"data/readme.txt", "read me " + std::to_string(seed)}});
  }

  // Nothing of the call is left: no temporary folder, nothing in the root but `kept`.
  void expect_only_in_root(const std::vector<std::string>& kept) const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root()))
      names.push_back(item.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, kept);
    expect_no_temporary_folder();
  }
};

TEST_F(DownloadResumeTest, ACutTransferGoesOnWithTheRestOfTheArchive) {
  const std::string zip = archive();
  const auto local_name = zip.find("data/readme.txt");
  const auto central = zip.rfind("PACK/app.exe");
  const std::pair<std::string, std::uint64_t> cuts[] = {
      {"inside a local header", local_name - 10},
      {"inside an entry's data", zip.size() / 2},
      {"inside the central directory", central + 4},
  };
  for (const auto& [where, offset] : cuts) {
    SCOPED_TRACE(where);
    ArchiveServer server(zip, {.cut_at = offset});
    testing::CapturedOutput captured_stdout;
    const auto result = download("demo", server.url());
    const std::string out = captured_stdout.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;

    EXPECT_EQ(tree_of(root() / "demo"), extracted(zip));
    EXPECT_EQ(out.find("Extracting the archive again"), std::string::npos) << out;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, kTailRequest) << "answered with the whole archive";
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(offset) + "-");
    EXPECT_EQ(requests[1].if_range, "\"v1\"");
    EXPECT_EQ(server.body_bytes_sent(), zip.size()) << "no byte is sent twice";
    EXPECT_EQ(progress_.events.back().percent, 100u);
    for (std::size_t i = 1; i < progress_.events.size(); ++i)
      EXPECT_GT(progress_.events[i].percent, progress_.events[i - 1].percent);
    fs::remove_all(root() / "demo");
    progress_.events.clear();
    expect_only_in_root({});
  }
}

// A server without ranges, or an archive that changed in between, sends the whole archive again:
// the work starts over on fresh files and the archive installed is the one of the last response.
TEST_F(DownloadResumeTest, AWholeArchiveAfterACutStartsOver) {
  const std::string before = archive(1);
  const std::string after = archive(2);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "the archive changed" : "the server has no ranges");
    ArchiveServer server(before, {.ranges = changed, .cut_at = before.size() / 2});
    const auto result =
        download("demo", server.url(), std::chrono::seconds(60), {}, [&](const Progress&) {
          if (changed)
            server.replace_archive(after);
        });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(tree_of(root() / "demo"), extracted(changed ? after : before));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.body_bytes_sent(), before.size() / 2 + (changed ? after : before).size());
    for (std::size_t i = 1; i < progress_.events.size(); ++i)
      EXPECT_GT(progress_.events[i].percent, progress_.events[i - 1].percent);
    fs::remove_all(root() / "demo");
    progress_.events.clear();
    expect_only_in_root({});
  }
}

// A response that sends more than its range or its Content-Length announced fails its try at the
// first byte too many, and the next try asks for the whole archive. Written past the total, those
// bytes made the next try ask for a range past the end, whose 416 page was then taken for the
// archive.
TEST_F(DownloadResumeTest, AResponseLongerThanItAnnouncedIsRefusedAndTheArchiveAskedForAgain) {
  const std::string zip = archive();
  using Overrun = ArchiveServer::Overrun;
  struct Case {
    std::string label;
    Overrun overrun;
    bool ranged;  // the lie comes in the 206 that follows a cut, else in the first answer
  };
  const Case cases[] = {
      {"a 206 whose Content-Length passes its range", Overrun::Counted, true},
      {"a 206 that runs on past its range until the connection closes", Overrun::Unframed, true},
      {"a 206 whose chunked body passes its range", Overrun::Chunked, true},
      {"a 200 whose chunked body passes its Content-Length", Overrun::Chunked, false},
  };
  const std::uint64_t cut = zip.size() / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ArchiveServer server(zip, {.cut_at = c.ranged ? std::optional(cut) : std::nullopt,
                               .overrun_bytes = 5000,
                               .overrun = c.overrun,
                               .overrun_ranged_only = c.ranged});
    testing::CapturedOutput captured_stdout;
    const auto result = download("demo", server.url());
    const std::string out = captured_stdout.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_EQ(tree_of(root() / "demo"), extracted(zip));

    std::vector<std::string> ranges;
    for (const auto& request : server.requests())
      ranges.push_back(request.range);
    const std::vector<std::string> expected =
        c.ranged ? std::vector<std::string>{kTailRequest, "bytes=" + std::to_string(cut) + "-", ""}
                 : std::vector<std::string>{kTailRequest, ""};
    EXPECT_EQ(ranges, expected) << "after the lie, the whole archive again";
    fs::remove_all(root() / "demo");
    progress_.events.clear();
    expect_only_in_root({});
  }
}

TEST_F(DownloadResumeTest, ThreeFailedRetriesEndTheCall) {
  const std::string zip = archive();
  ArchiveServer server(zip, {.ranges = false, .cut_at = zip.size() / 2, .cuts = 100});
  fs::create_directories(root() / "earlier" / "PACK");
  write_file(root() / "earlier" / "PACK" / "app.exe", "kept");

  const auto result = download("demo", server.url());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Error while downloading file");
  EXPECT_EQ(server.requests().size(), 4u) << "the first try and three more";
  EXPECT_EQ(read_file(root() / "earlier" / "PACK" / "app.exe"), "kept");
  expect_only_in_root({"earlier"});
}

// A cancel during the transfer stops it at once; one at the last progress event lands while the
// archive is being finished and installed. Either way nothing of the call is left.
TEST_F(DownloadResumeTest, ACancelledDownloadLeavesNothing) {
  const std::string zip = zip_bytes({{"big.bin", semi_random_bytes(4000000, 5), ZIP_CM_STORE}});
  fs::create_directories(root() / "earlier");
  write_file(root() / "earlier" / "LAUNCH", "2026-01-01");
  for (const std::uint32_t at_percent : {1u, 100u}) {
    SCOPED_TRACE("cancelled at " + std::to_string(at_percent) + " %");
    ArchiveServer server(zip, {});
    std::stop_source cancel;
    const auto result = download("demo", server.url(), std::chrono::seconds(60), cancel.get_token(),
                                 [&](const Progress& p) {
                                   if (p.percent >= at_percent)
                                     cancel.request_stop();
                                 });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Download cancelled");
    if (at_percent == 1) {
      EXPECT_EQ(progress_.events.size(), 1u) << "the transfer stopped at the next piece";
    }
    EXPECT_EQ(read_file(root() / "earlier" / "LAUNCH"), "2026-01-01");
    expect_only_in_root({"earlier"});
    progress_.events.clear();
  }
}

// The central directory has the last word: an archive whose local records disagree with it is
// extracted again from the file into a fresh folder, which gives the whole-file tree and nothing
// of the streamed work.
TEST_F(DownloadResumeTest, TheInstalledTreeIsTheWholeFileExtractionsInEveryCase) {
  const std::vector<ZipEntrySpec> three = {
      {"a.txt", "aaaaaaaaaaaaaaaa"}, {"b.txt", "bbbbbbbbbbbbbbbb"}, {"c.txt", "cccccccccccccccc"}};
  struct Case {
    std::string label;
    std::function<std::string()> make;
    bool streamed;       // whether the streamed work stands
    bool tools = false;  // made with python3 (platform_facts().build_tools)
  };
  const auto from_file = [](const std::function<void(const fs::path&)>& write) {
    TempFolder scratch;
    write(scratch.path() / "a.zip");
    return read_file(scratch.path() / "a.zip");
  };
  const Case cases[] = {
      {"Deflate, BZIP2, Stored, folders and an empty file",
       [&] {
         return zip_bytes({{"PACK/", ""},
                           {"PACK/app.exe", semi_random_bytes(70000, 2), ZIP_CM_DEFLATE, 0755},
                           {"docs/a.txt", "bzip2 text bzip2 text", ZIP_CM_BZIP2},
                           {"docs/s.txt", "stored", ZIP_CM_STORE},
                           {"empty.txt", ""}});
       },
       true},
      {"data descriptors and ZIP64 records",
       [&] {
         return from_file([&](const fs::path& zip) {
           write_zip_with_python(zip, three, {.descriptors = true, .zip64 = true});
         });
       },
       true, true},
      {"a local name that differs from the central one",
       [&] {
         return from_file([&](const fs::path& zip) {
           write_zip(zip, three);
           launcher::testing::patch_first_bytes(zip, "b.txt", "x.txt");
         });
       },
       false},
      {"an entry the central directory does not list",
       [&] {
         return from_file([&](const fs::path& zip) {
           write_zip_with_python(zip, three, {.left_out_of_directory = {"b.txt"}});
         });
       },
       false, true},
  };
  const std::time_t now = std::time(nullptr);
  char today[11];
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.tools && !launcher::testing::platform_facts().build_tools)
      continue;
    const std::string zip = c.make();
    ArchiveServer server(zip, {});
    testing::CapturedOutput captured_stdout;
    const auto result = download("demo", server.url());
    const std::string out = captured_stdout.take();
    ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
    EXPECT_EQ(tree_of(root() / "demo"), extracted(zip));
    EXPECT_EQ(out.find("Extracting the archive again") == std::string::npos, c.streamed) << out;
    // Either way the folder is announced once, and dated once: the date goes with the fallback.
    const std::string announced = "creating deployment directory ";
    EXPECT_NE(out.find(announced), std::string::npos) << out;
    EXPECT_EQ(out.find(announced), out.rfind(announced)) << out;
    EXPECT_EQ(read_file(root() / "demo" / "LAUNCH"), today) << out;
    fs::remove_all(root() / "demo");
    expect_only_in_root({});
  }
}

}  // namespace
}  // namespace launcher
