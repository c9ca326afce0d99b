// The page's path texts are UTF-8, whatever the system's narrow code page; on Windows a folder
// named with non-ASCII letters must be found through them, doubled backslash included.

#include <gtest/gtest.h>

#include <filesystem>

#include "deployments/dir_exists.hpp"
#include "platform/wide_text.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(DirExists, FindsNonAsciiFoldersFromUtf8Text) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / L"deployments" / L"Déploiement été Ω");
  const std::string root = utf8_from_wide(temp.path().native()) + R"(\\deployments\)";

  EXPECT_TRUE(dir_exists(root + "Déploiement été Ω"));
  EXPECT_FALSE(dir_exists(root + "Deploiement ete O"));
  EXPECT_FALSE(dir_exists(root + "Déploiement été"));
}

}  // namespace
}  // namespace launcher
