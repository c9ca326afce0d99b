// Clean-up on Windows, where folder names are UTF-16: a stale deployment named with non-ASCII
// letters is deleted and reported by its name like any other, and a name that is not valid UTF-16
// is reported and kept, never taken for another.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "clear_deployments/cleanup_run.hpp"
#include "platform/wide_text.hpp"
#include "support/captured_output.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(CleanupNames, NonAsciiDeploymentsAreCleanedByTheirNames) {
  testing::TempFolder root;
  const std::wstring names[] = {L"Déploiement été", L"Ω 部署"};
  for (const auto& name : names)
    testing::write_file(root.path() / name / L"LAUNCH", "2000-01-01");
  // A name that is not Unicode: NTFS keeps an unpaired surrogate, Wine's file system (UTF-8 on
  // the Unix side) refuses to create it, so that case is only checked where it can be made.
  const fs::path unpaired = root.path() / std::wstring(L"odd\xD800name");
  std::error_code refused;
  fs::create_directories(unpaired, refused);
  if (!refused)
    testing::write_file(unpaired / L"LAUNCH", "2000-01-01");

  testing::CapturedOutput captured_stdout;
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  run_cleanup(root.path(), 0);
  const std::string out = captured_stdout.take();
  const std::string err = captured_stderr.take();

  for (const auto& name : names) {
    const std::string text = utf8_from_wide(name);
    EXPECT_FALSE(fs::exists(root.path() / name)) << text;
    EXPECT_NE(out.find("SUPPRIMÉ : " + text + "\n"), std::string::npos) << out;
  }
  if (!refused) {
    EXPECT_TRUE(fs::exists(unpaired / L"LAUNCH"));
    EXPECT_NE(err.find("Error while getting deployment name from path"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace launcher
