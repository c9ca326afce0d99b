#include "clear_deployments/delete_deployment.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "clear_deployments/cleanup_run.hpp"
#include "clear_deployments/copy_exes.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"
#include "support/platform_facts.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const std::string kNotAFile = "exec_path n'est pas un fichier, ca ne devrait pas arriver... 🧐\n";

TEST(CopyExes, CopiesTopLevelFilesWithAnExtensionOnly) {
  TempFolder folder;
  const auto from = folder.path() / "PACK";
  const auto to = folder.path() / "BACKUP";
  testing::write_file(from / "app.exe", "exe");
  testing::write_file(from / "app.exe.config", "config");
  testing::write_file(from / "README", "readme");
  testing::write_file(from / ".hidden", "hidden");
  testing::write_file(from / "data.d" / "inner.dll", "inner");
  const bool trailing_dot = testing::platform_facts().names_keep_trailing_dots;
  if (trailing_dot)
    testing::write_file(from / "trailing.", "dot");
  fs::create_directory(to);
  testing::write_file(to / "app.exe", "older copy");

  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(copy_exes(from, to).has_value()) << "a folder with an extension is no failed copy";
  EXPECT_EQ(captured_stdout.take(), kNotAFile);  // for data.d

  EXPECT_EQ(testing::read_file(to / "app.exe"), "exe");
  EXPECT_EQ(testing::read_file(to / "app.exe.config"), "config");
  if (trailing_dot) {
    EXPECT_EQ(testing::read_file(to / "trailing."), "dot");
  }
  EXPECT_FALSE(fs::exists(to / "README"));
  EXPECT_FALSE(fs::exists(to / ".hidden"));
  EXPECT_FALSE(fs::exists(to / "data.d"));
}

TEST(CopyExes, MissingSourceCopiesNothingAndMissingTargetReportsEachFile) {
  TempFolder folder;
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(copy_exes(folder.path() / "absent", folder.path()).has_value());
  EXPECT_EQ(captured_stdout.take(), "");

  testing::write_file(folder.path() / "PACK" / "app.exe", "exe");
  testing::CapturedOutput to_missing_target;
  const auto copied = copy_exes(folder.path() / "PACK", folder.path() / "absent");
  const std::string line = "Erreur lors de la copie de app.exe: No such file or directory";
  EXPECT_EQ(to_missing_target.take(), line + "\n");
  EXPECT_EQ(copied, std::unexpected(line)) << "the error is the line of the failed copy";
}

// A deployment as the installation leaves it.
void make_deployment(const fs::path& folder) {
  testing::write_file(folder / "LAUNCH", "2020-01-01");
  testing::write_file(folder / "PACK" / "app.exe", "app");
  testing::write_file(folder / "PACK" / "core.dll", "core");
  testing::write_file(folder / "PACK" / "lib" / "deep.dll", "deep");
  testing::write_file(folder / "docs" / "manual.txt", "manual");
}

void expect_whole_deployment(const fs::path& folder) {
  EXPECT_EQ(testing::read_file(folder / "LAUNCH"), "2020-01-01");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "core.dll"), "core");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "lib" / "deep.dll"), "deep");
  EXPECT_EQ(testing::read_file(folder / "docs" / "manual.txt"), "manual");
}

// The deployment leaves its place in one rename, whole, to a hidden folder beside it that only
// the removal owns; a BACKUP left by an earlier version goes with it.
TEST(DeleteDeployment, TakesTheFolderOutOfItsPlaceWholeAndSaysSo) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  testing::write_file(folder / "BACKUP" / "stale.exe", "stale");
  std::vector<RenamedAside> handed;
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(delete_deployment(folder, "D", [&](RenamedAside aside) {
                handed.push_back(std::move(aside));
              }).has_value());
  EXPECT_EQ(captured_stdout.take(), "Deleting deployment : D\nSUPPRIMÉ : D\n");
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_EQ(handed.size(), 1u);
  const auto& aside = handed.front();
  EXPECT_EQ(aside.name, "D");
  EXPECT_EQ(aside.folder.parent_path(), root.path());
  EXPECT_TRUE(aside.folder.filename().string().starts_with(".D.removing-"));
  EXPECT_TRUE(is_removal_folder_name(aside.folder.filename().string()));
  expect_whole_deployment(aside.folder);
  EXPECT_EQ(testing::read_file(aside.folder / "BACKUP" / "stale.exe"), "stale");
  // Owned by its removal: a sweep of another run leaves it alone.
  EXPECT_FALSE(take_abandoned_removal(aside.folder, "D").has_value());
}

// Windows refuses the rename while a file inside is open (a running module, a scanner): nothing
// is removed, so the deployment stays startable, LAUNCH and all, for the next run.
TEST(DeleteDeployment, ARefusedRenameKeepsTheDeploymentWhole) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  bool handed = false;
  const RenamePath refused = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::device_or_resource_busy);
  };
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(clean_deployment_entry(
                  folder, 0, local_today(), [&](RenamedAside) { handed = true; }, refused)
                  .has_value());
  EXPECT_EQ(captured_stdout.take_lines(),
            (std::vector<std::string>{"Deleting deployment : D",
                                      "NON SUPPRIMÉ : D - Device or resource busy"}));
  EXPECT_FALSE(handed);
  expect_whole_deployment(folder);
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
}

TEST(DeploymentFolderNames, HiddenRemovalFoldersAreNoDeployments) {
  EXPECT_EQ(removal_folder_prefix("PROD-EU"), ".PROD-EU.removing-");
  const struct {
    const char* name;
    bool removal;
  } cases[] = {
      {".PROD-EU.removing-Ab12Cd", true},
      {".a.removing-000000", true},
      {".PROD-EU.removing-Ab12C", false},
      {".PROD-EU.removing-Ab12Cd7", false},
      {".PROD-EU.removing-Ab_2Cd", false},
      {"PROD-EU.removing-Ab12Cd", false},
      {"..removing-Ab12Cd", false},
      {".PROD-EU.installing-Ab12Cd", false},
      {".hidden", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_removal_folder_name(c.name), c.removal) << c.name;
    // Neither a download nor a launch takes such a name for a deployment.
    EXPECT_EQ(check_deployment_name(c.name).has_value(),
              !c.removal && !is_staging_folder_name(c.name))
        << c.name;
  }
}

}  // namespace
}  // namespace launcher
