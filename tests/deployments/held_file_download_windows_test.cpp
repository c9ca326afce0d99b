// A file of the staging folder that another process holds with no sharing for a while, as an
// antivirus scanner or the search indexer holds a fresh file, during a real download and install.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "archive/zip_fixture.hpp"
#include "core/console.hpp"
#include "deployments/download_fixture.hpp"
#include "platform/held_file_retry.hpp"
#include "support/captured_output.hpp"
#include "support/child_process.hpp"
#include "support/local_http_server.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using launcher::testing::CapturedOutput;
using launcher::testing::ChildProcess;
using launcher::testing::LocalHttpServer;
using launcher::testing::OutputStream;
using launcher::testing::read_file;
using launcher::testing::semi_random_bytes;

// Waits until `file` exists, for a generous while so that a holder that never starts cannot hang
// the suite; the callers' expectations then tell what went wrong.
bool wait_for_file(const fs::path& file) {
  for (auto waited = 0ms; waited < 60s; waited += 10ms) {
    if (fs::exists(file))
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class HeldFileDownloadTest : public testing::DownloadDeploymentTest {
 protected:
  const std::string module_ = semi_random_bytes(100000, 1);
  const std::string data_ = semi_random_bytes(4000000, 2);
  const std::string archive_ = zip_bytes(
      {{"PACK/module.exe", module_, ZIP_CM_STORE}, {"PACK/data.bin", data_, ZIP_CM_STORE}});
  const fs::path marker_ = temp_.path() / "held";

  // Serves the first half of the archive, which holds all of PACK/module.exe, then the rest once
  // the holder has taken the extracted file: the hold starts while the install is under way.
  LocalHttpServer server_{[this](httplib::Server& s) {
    s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          archive_.size(), "application/zip",
          [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            const std::size_t half = archive_.size() / 2;
            if (offset == half)
              (void)wait_for_file(marker_);
            const std::size_t end = offset < half ? half : archive_.size();
            return sink.write(archive_.data() + offset, std::min(length, end - offset));
          });
    });
  }};

  // A holder of PACK\module.exe in the download's staging folder for `hold_ms`.
  ChildProcess hold_module(const std::string& hold_ms) const {
    return ChildProcess(testing::test_program("file_holder"),
                        {"deployments\\.demo.installing-", "PACK\\module.exe", hold_ms, "held"},
                        temp_.path());
  }

  std::size_t held_lines(const std::string& errors) const {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = errors.find("held by another program", at)) != std::string::npos;
         ++at)
      ++count;
    return count;
  }
};

TEST_F(HeldFileDownloadTest, AFileHeldForAMomentIsWaitedForAndTheInstallCompletes) {
  ChildProcess holder = hold_module("3000");
  CapturedOutput errors(OutputStream::Stderr);
  CapturedOutput lines;
  const auto result = download("demo", server_.url("/held"));
  (void)lines.take();
  const std::string error_text = errors.take();
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(wait_for_file(temp_.path() / "held.released"));

  EXPECT_TRUE(fs::exists(marker_));
  EXPECT_GT(held_lines(error_text), 0u) << "the hold was met during the install";
  EXPECT_NE(error_text.find("module.exe"), std::string::npos) << error_text;
  EXPECT_EQ(read_file(root() / "demo" / "PACK" / "module.exe"), module_);
  EXPECT_EQ(read_file(root() / "demo" / "PACK" / "data.bin"), data_);
  EXPECT_TRUE(fs::exists(root() / "demo" / "LAUNCH"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1)
      << "only the deployment folder in the root";
  expect_no_temporary_folder();
}

// Held past the bound: the flush fails as it did without the wait, with the system's text and the
// held file's path, and the staging folder goes once the holder lets go.
TEST_F(HeldFileDownloadTest, AFileHeldPastTheBoundFailsTheInstallAndLeavesNothing) {
  const auto hold = kHeldFileRetry.bound + 3s;
  ChildProcess holder = hold_module(std::to_string(hold.count()));
  CapturedOutput errors(OutputStream::Stderr);
  CapturedOutput lines;
  const auto result = download("demo", server_.url("/held"));
  (void)lines.take();
  const std::string error_text = errors.take();
  ASSERT_FALSE(result.has_value());
  ASSERT_TRUE(wait_for_file(temp_.path() / "held.released"));

  const std::string start = "Cannot write " + root_text() + "demo to the disk: ";
  EXPECT_TRUE(result.error().starts_with(start)) << result.error();
  EXPECT_NE(result.error().find("PACK\\module.exe)"), std::string::npos) << result.error();
  EXPECT_EQ(result.error().find("Input/output error"), std::string::npos) << result.error();
  EXPECT_GT(held_lines(error_text), 1u);
  EXPECT_FALSE(fs::exists(root() / "demo"));
  EXPECT_TRUE(fs::is_empty(root())) << "no staging folder left behind";
  expect_no_temporary_folder();
}

// Cancelled while it waits for the held file: the wait ends at once, the download answers that it
// was cancelled, and what the holder kept goes with the next download's sweep.
TEST_F(HeldFileDownloadTest, ACancelEndsTheWaitForAHeldFile) {
  ChildProcess holder = hold_module("60000");
  std::stop_source cancel;
  set_diagnostic_log([&](std::string_view line) {
    if (line.find("held by another program") != std::string_view::npos)
      cancel.request_stop();
  });
  CapturedOutput errors(OutputStream::Stderr);
  CapturedOutput lines;
  const auto result = download("demo", server_.url("/held"), 60s, cancel.get_token());
  set_diagnostic_log({});
  (void)lines.take();
  const std::string error_text = errors.take();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kDownloadCancelled);
  EXPECT_EQ(held_lines(error_text), 1u) << error_text;
  EXPECT_FALSE(fs::exists(temp_.path() / "held.released")) << "the hold outlasted the download";
  EXPECT_FALSE(fs::exists(root() / "demo"));

  holder.kill();
  {
    CapturedOutput again;
    ASSERT_TRUE(download("demo", server_.url("/held")).has_value());
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1)
      << "only the deployment folder in the root";
  expect_no_temporary_folder();
}

}  // namespace
}  // namespace launcher
