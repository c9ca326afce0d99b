#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clear_deployments/cleanup_run.hpp"
#include "deployments/download_fixture.hpp"
#include "platform/file_tree.hpp"
#include "platform/long_path.hpp"
#include "support/archive_server.hpp"
#include "support/captured_output.hpp"
#include "support/local_http_server.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::LocalHttpServer;
using launcher::testing::read_file;

// The entry name of a file under PACK whose installed path in `folder` is `length` characters
// long, in folders of `component` characters at most.
std::string entry_ending_at(const fs::path& folder, std::size_t length, std::size_t component) {
  std::string name = "PACK";
  const std::size_t base = folder.native().size() + 1;  // the separator after the folder
  char letter = 'a';
  while (base + name.size() + 1 + component < length) {
    name += "/" + std::string(component, letter++);
  }
  const std::size_t last = length - base - name.size() - 1;
  name += "/" + std::string(last - 4, 'z') + ".txt";
  return name;
}

class LongPathsTest : public DownloadDeploymentTest {
 protected:
  // Serves each archive of `archives` at "/<its name>".
  void serve(const std::vector<std::pair<std::string, std::string>>& archives) {
    server_.emplace([archives](httplib::Server& s) {
      for (const auto& [name, bytes] : archives) {
        s.Get("/" + name, [bytes](const httplib::Request&, httplib::Response& res) {
          res.set_content(bytes, "application/zip");
        });
      }
    });
  }

  std::vector<std::string> root_entries() const {
    const auto entries = list_folder(root());
    EXPECT_TRUE(entries.has_value());
    std::vector<std::string> names;
    for (const auto& entry : entries.value_or(std::vector<FolderEntry>{}))
      names.push_back(entry.path.filename().string());
    std::ranges::sort(names);
    return names;
  }

  // What the fixture's own clean-up cannot reach with the standard library.
  void TearDown() override {
    (void)remove_folder_tree(root());
    DownloadDeploymentTest::TearDown();
  }

  std::optional<LocalHttpServer> server_;
};

// Files whose paths end at 300 and 1,000 characters install whole, in components of up to the
// 255 characters a file system allows, and the clean-up removes the 300-character deployment.
TEST_F(LongPathsTest, DeploymentsPastTheOldPathLimitInstallAndAreCleanedUp) {
  struct Deployment {
    std::string name;
    std::size_t length;
    std::size_t component;
    std::string entry;
  };
  std::vector<Deployment> deployments = {{"LONG-300", 300, 100, {}}, {"LONG-1000", 1'000, 255, {}}};
  std::vector<std::pair<std::string, std::string>> archives;
  for (auto& d : deployments) {
    d.entry = entry_ending_at(root() / d.name, d.length, d.component);
    // Execute bits, which only the central directory carries, are added once the entry is
    // written: that step too reaches the deep file.
    archives.emplace_back(
        d.name, zip_bytes({{"PACK/app.exe", "run"}, {d.entry, d.name, ZIP_CM_DEFLATE, 0755}}));
  }
  serve(archives);

  for (const auto& d : deployments) {
    SCOPED_TRACE(d.name);
    const auto result = download(d.name, server_->url("/" + d.name));
    ASSERT_TRUE(result.has_value()) << result.error();
    const fs::path file = root() / d.name / fs::path(d.entry).make_preferred();
    ASSERT_EQ(file.native().size(), d.length);
    EXPECT_EQ(read_file(long_path(file)), d.name);
    if (testing::platform_facts().execute_bits) {
      EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    EXPECT_EQ(read_file(long_path(root() / d.name / "PACK" / "app.exe")), "run");
    expect_no_temporary_folder();
  }
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"LONG-1000", "LONG-300"}))
      << "no staging folder left";

  // Without its launch date the 300-character deployment is expired; the other was launched today.
  ASSERT_EQ(remove_entry(root() / "LONG-300" / "LAUNCH"), std::error_code());
  testing::CapturedOutput captured_stdout;
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  run_cleanup(root(), 1440);
  EXPECT_EQ(captured_stderr.take(), "");
  EXPECT_EQ(root_entries(), std::vector<std::string>{"LONG-1000"}) << captured_stdout.take();
}

// A name past what the file system takes fails with a text that says so and names it, and
// leaves neither the deployment nor its staging folder.
TEST_F(LongPathsTest, APathPastTheSystemsLimitFailsSayingSoAndLeavesNothing) {
  const std::string component(256, 'n');
  serve(
      {{"TOO-LONG", zip_bytes({{"PACK/app.exe", "run"}, {"PACK/" + component + "/a.txt", "a"}})}});

  const auto result = download("TOO-LONG", server_->url("/TOO-LONG"));
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("File name too long"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find(component), std::string::npos) << result.error();
  EXPECT_TRUE(root_entries().empty());
  expect_no_temporary_folder();
}

// The planned download reaches deep paths as well: with a deployment installed whose file ends
// at 300 characters, the next one copies that file from there and fetches its changed one, both
// past the old limit, and finds its directory in ranges.
TEST_F(LongPathsTest, APlannedInstallCopiesAndFetchesFilesPastTheOldPathLimit) {
  const std::string copied = entry_ending_at(root() / "B", 300, 100);
  const std::string fetched = entry_ending_at(root() / "B", 300, 90);
  const std::string kept = launcher::testing::semi_random_bytes(20000, 1);
  const std::string a = zip_bytes({{"PACK/app.exe", "run"}, {copied, kept}, {fetched, "old"}});
  const std::string b = zip_bytes({{"PACK/app.exe", "run"}, {copied, kept}, {fetched, "new"}});
  {
    ArchiveServer server(a, {.closed_ranges = true});
    const auto result = download("A", server.url());
    ASSERT_TRUE(result.has_value()) << result.error();
  }
  ArchiveServer server(b, {.closed_ranges = true});
  testing::CapturedOutput captured_stdout;
  constexpr std::uint64_t kShortEnd = 256;
  const auto result = download("B", server.url(), std::chrono::seconds(60), {}, {}, kShortEnd);
  const std::string out = captured_stdout.take();
  ASSERT_TRUE(result.has_value()) << result.error() << "\n" << out;
  EXPECT_NE(out.find("Installing from the archive's directory: 2 files"), std::string::npos) << out;
  EXPECT_NE(out.find("copied from installed deployments, 1 files"), std::string::npos) << out;
  EXPECT_EQ(out.find("Downloading the whole archive"), std::string::npos) << out;

  const fs::path copied_file = root() / "B" / fs::path(copied).make_preferred();
  const fs::path fetched_file = root() / "B" / fs::path(fetched).make_preferred();
  ASSERT_EQ(copied_file.native().size(), 300u);
  ASSERT_EQ(fetched_file.native().size(), 300u);
  EXPECT_EQ(read_file(long_path(copied_file)), kept);
  EXPECT_EQ(read_file(long_path(fetched_file)), "new");
  EXPECT_EQ(read_file(long_path(root() / "A" / fs::path(fetched).make_preferred())), "old")
      << "the source is left as it was";
  expect_no_temporary_folder();
}

}  // namespace
}  // namespace launcher
