#pragma once

// The fixture of the download tests: each test downloads with the temporary folder pointing into
// its own folder.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "core/wire_types.hpp"
#include "deployments/download_deployment.hpp"
#include "net/http_client.hpp"
#include "support/environment.hpp"
#include "support/platform_facts.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

namespace launcher::testing {

namespace fs = std::filesystem;

// Every download happens with the temporary folder (TMPDIR, or TMP on Windows) inside the test's
// own folder, so the test can see the temporary folder and tmp.zip while the download runs, and
// check that they are gone after.
class DownloadDeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_dir());
    fs::create_directories(root());
    tmp_variable_.emplace(std::string(platform_facts().temp_folder_variable), tmp_dir().string());
  }
  void TearDown() override { tmp_variable_.reset(); }

  fs::path tmp_dir() const { return temp_.path() / "tmp"; }
  fs::path root() const { return temp_.path() / "deployments"; }
  std::string root_text() const { return root().string() + "/"; }

  // tmp.zip of the download in progress, if there is one yet.
  std::optional<fs::path> current_tmp_zip() const {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(tmp_dir(), error)) {
      if (fs::exists(item.path() / "tmp.zip"))
        return item.path() / "tmp.zip";
    }
    return std::nullopt;
  }

  // Records each progress report with the size tmp.zip had when it was made.
  struct RecordingProgress {
    const DownloadDeploymentTest* test = nullptr;
    std::mutex mutex;
    std::vector<Progress> events;
    std::vector<std::uint64_t> file_size_at_event;
    bool record(const Progress& progress) {
      const auto tmp_zip = test->current_tmp_zip();
      std::lock_guard lock(mutex);
      EXPECT_EQ(progress.to_json().dump().find("\"downloaded\""), 1u) << "members in order";
      events.push_back(progress);
      file_size_at_event.push_back(tmp_zip ? fs::file_size(*tmp_zip) : 0);
      return true;
    }
  };

  // A download with short waits between its tries. `on_event` runs with each progress event.
  [[nodiscard]] std::expected<void, std::string> download(
      const std::string& name, const std::string& url,
      std::chrono::seconds stall = std::chrono::seconds(60), std::stop_token cancel = {},
      const std::function<void(const Progress&)>& on_event = {},
      std::uint64_t tail_size = kArchiveTailSize) {
    progress_.test = this;
    DownloadSettings settings{
        .deployments_root = root_text(), .stall_timeout = stall, .archive_tail_size = tail_size};
    settings.retry_delays.fill(std::chrono::milliseconds(20));
    return run_task(download_deployment(
        http_, settings, name, url,
        [this, &on_event](const Progress& p) {
          if (on_event)
            on_event(p);
          return progress_.record(p);
        },
        std::move(cancel)));
  }

  // Leftovers of a call: nothing may stay in the temporary folder.
  void expect_no_temporary_folder() const {
    EXPECT_TRUE(fs::is_empty(tmp_dir())) << "temporary folder left behind";
  }

  static std::string zip_bytes(const std::vector<ZipEntrySpec>& entries) {
    TempFolder scratch;
    write_zip(scratch.path() / "a.zip", entries);
    return read_file(scratch.path() / "a.zip");
  }

  TempFolder temp_;
  std::optional<ScopedEnvironment> tmp_variable_;
  HttpClient http_;
  RecordingProgress progress_;
};

}  // namespace launcher::testing
