// A module started while another deployment downloads: it must not inherit the download's open
// files (the C runtime opens its files inheritable), or the download's work folder could not be
// removed while the module runs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>

#include "archive/zip_fixture.hpp"
#include "core/utf8_path.hpp"
#include "deployments/download_fixture.hpp"
#include "deployments/launch_app.hpp"
#include "support/archive_server.hpp"
#include "support/environment.hpp"
#include "support/module_record.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::ArchiveServer;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::ScopedEnvironment;
using launcher::testing::semi_random_bytes;
using launcher::testing::write_file;

TEST_F(DownloadDeploymentTest, AModuleStartedMeanwhileHoldsNoFileOfTheDownload) {
  const std::string zip = zip_bytes({{"big.bin", semi_random_bytes(4000000, 5), ZIP_CM_STORE}});
  ArchiveServer server(zip, {});
  const fs::path pack = root() / "other" / "PACK";
  fs::create_directories(pack);
  fs::copy_file(launcher::testing::test_program("module_recorder"), pack / "module.exe");

  // The module stays up until the download has ended; its files are beside the temporary folder.
  const fs::path record = temp_.path() / "record";
  const fs::path release = temp_.path() / "release";
  ScopedEnvironment record_variable("MODULE_RECORD", utf8_of(record));
  ScopedEnvironment stay_variable("MODULE_STAY_UNTIL", utf8_of(release));

  std::stop_source cancel;
  bool launched = false;
  // Halfway, tmp.zip is being written and read by the extraction that follows it.
  const auto result =
      download("demo", server.url(), std::chrono::seconds(60), cancel.get_token(),
               [&](const Progress& progress) {
                 if (launched || progress.percent < 50)
                   return;
                 launched = true;
                 const auto started = launch_app({.executable_path = utf8_of(pack / "module"),
                                                  .username = "u",
                                                  .password = "p",
                                                  .deployment_name = "other"},
                                                 root_text());
                 EXPECT_TRUE(started) << started.error();
                 EXPECT_FALSE(launcher::testing::wait_for_module_record(record).empty());
                 cancel.request_stop();
               });
  write_file(release, "");

  ASSERT_TRUE(launched);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Download cancelled");
  expect_no_temporary_folder();
  EXPECT_FALSE(fs::exists(root() / "demo"));
}

}  // namespace
}  // namespace launcher
