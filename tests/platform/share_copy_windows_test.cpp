// Windows file operations of the platform layer: the runtime files copy from a share, the
// installation folders' texts, the web view's profile folder, and the runtime files installer on
// top of them.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/utf8_path.hpp"
#include "platform/install_paths.hpp"
#include "platform/share_copy.hpp"
#include "platform/wide_text.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(InstallPaths, AreTheFixedTextsWithTheirDoubledBackslash) {
  EXPECT_EQ(install_root(), R"(C:\\ORNEVALDIS\)");
  EXPECT_EQ(deployments_root(), R"(C:\\ORNEVALDIS\deployments\)");
  EXPECT_EQ(deployments_root().size(), 27u);
  EXPECT_EQ(required_files_dir(), R"(C:\\ORNEVALDIS\Firefox\)");
  EXPECT_EQ(required_files_dir().size(), 23u);
  EXPECT_EQ(path_separator(), '\\');
}

// The web view's profile (stored form entries among it) is each account's own, unlike the
// deployments.
TEST(InstallPaths, TheWebViewProfileIsInTheUsersLocalApplicationData) {
  wchar_t local_data[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local_data, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  const auto profile = web_view_profile_dir();
  ASSERT_TRUE(profile) << profile.error();
  EXPECT_EQ(*profile, utf8_from_wide(local_data) + R"(\Ornevaldis\Launcher\WebView2)");
}

class ShareCopy : public ::testing::Test {
 protected:
  testing::TempFolder temp_;
};

// Local paths, with non-ASCII names and the doubled backslash that the install folders carry.
TEST_F(ShareCopy, CopiesAndReplacesFromAnyPathCopyFileAccepts) {
  const std::string content = std::string("PK\x03\x04 new content") + '\0' + "end";
  const fs::path source = temp_.path() / L"partage été" / L"archive-ω.zip";
  testing::write_file(source, content);
  const fs::path destination = temp_.path() / L"Firefox" / L"launcher-required-files.zip";
  testing::write_file(destination, "an older copy, longer than the new one");

  const std::string doubled = utf8_of(temp_.path()) + R"(\\Firefox\launcher-required-files.zip)";
  const auto copied = copy_from_share(utf8_of(source), doubled);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(testing::read_file(destination), content);
}

TEST_F(ShareCopy, FailureCarriesTheSystemsDescription) {
  const auto missing =
      copy_from_share(utf8_of(temp_.path() / L"absent.zip"), utf8_of(temp_.path() / L"copy.zip"));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  EXPECT_FALSE(missing.error().starts_with("error ")) << "no system text: " << missing.error();
  EXPECT_FALSE(fs::exists(temp_.path() / L"copy.zip"));
}

// A UNC path \\host\share\file. Wine serves \\<host>\<share> from the prefix's
// dosdevices/unc/<host>/<share> folder, which stands in for the server's share here; on Windows
// this case needs a real share and is skipped.
TEST_F(ShareCopy, CopiesFromAUncPath) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr)
    GTEST_SKIP() << "no Wine prefix to serve a share from";
  const std::string host = "launcher-test-host";
  const fs::path share = fs::path(wide_from_utf8(std::string("Z:") + prefix)) / L"dosdevices" /
                         L"unc" / wide_from_utf8(host) / L"tools";
  testing::write_file(share / L"launcher-required-files.zip", "from the share");

  const fs::path destination = temp_.path() / L"copy.zip";
  const auto copied =
      copy_from_share("\\\\" + host + "\\tools\\launcher-required-files.zip", utf8_of(destination));
  std::error_code ignored;
  fs::remove_all(share.parent_path(), ignored);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(testing::read_file(destination), "from the share");
}

}  // namespace
}  // namespace launcher
