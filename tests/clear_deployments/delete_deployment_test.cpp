#include "clear_deployments/delete_deployment.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "clear_deployments/cleanup_run.hpp"
#include "clear_deployments/copy_exes.hpp"
#include "deployments/date_text.hpp"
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

TEST(DeleteDeployment, RemovesEverythingAndSaysSo) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(delete_deployment(folder, "D").has_value());
  EXPECT_EQ(captured_stdout.take(), "Deleting deployment : D\nSUPPRIMÉ : D\n");
  EXPECT_FALSE(fs::exists(folder));
}

TEST(DeleteDeployment, LeftoverBackupIsRemovedFirst) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  testing::write_file(folder / "BACKUP" / "stale.exe", "stale");
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(delete_deployment(folder, "D").has_value());
  EXPECT_EQ(captured_stdout.take(),
            "Deleting deployment : D\nLe dossier BACKUP existe, on le supprime\n"
            "Dossier BACKUP supprimé\nSUPPRIMÉ : D\n");
  EXPECT_FALSE(fs::exists(folder));
}

// A file that cannot be removed, as a running module's executable on Windows. Root ignores
// permissions here, so the failure is injected at the one item.
RemoveItem failing_at(const fs::path& stuck) {
  return [stuck](const fs::path& path) -> std::error_code {
    if (path == stuck)
      return std::make_error_code(std::errc::device_or_resource_busy);
    return remove_item_from_disk(path);
  };
}

TEST(DeleteDeployment, FailedRemovalPutsTheBackupCopiesBackIntoPack) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  testing::CapturedOutput captured_stdout;
  const auto result = delete_deployment(folder, "D", failing_at(folder / "PACK" / "app.exe"));
  const std::string out = captured_stdout.take();

  EXPECT_EQ(result,
            std::unexpected(std::string("Erreur lors de la suppression du dossier des exes")));
  EXPECT_EQ(
      out,
      "Deleting deployment : D\n"
      "D Erreur lors de la suppression du dossier des exes Device or resource busy. On revert "
      "les changements\n");
  // The executables are back, BACKUP stays for the next attempt, the rest may be gone.
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "core.dll"), "core");
  EXPECT_EQ(testing::read_file(folder / "BACKUP" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "BACKUP" / "core.dll"), "core");

  // The next deletion clears the leftover BACKUP and succeeds.
  testing::CapturedOutput restored_run;
  EXPECT_TRUE(delete_deployment(folder, "D").has_value());
  EXPECT_EQ(restored_run.take(),
            "Deleting deployment : D\nLe dossier BACKUP existe, on le supprime\n"
            "Dossier BACKUP supprimé\nSUPPRIMÉ : D\n");
  EXPECT_FALSE(fs::exists(folder));
}

TEST(DeleteDeployment, FailureInsideBackupStillRevertsWhatRemains) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  testing::CapturedOutput captured_stdout;
  const auto result = delete_deployment(folder, "D", failing_at(folder / "BACKUP" / "core.dll"));
  const std::string out = captured_stdout.take();
  EXPECT_FALSE(result.has_value());
  // PACK was removed before BACKUP was reached: the copy back finds no PACK folder.
  EXPECT_NE(out.find("On revert les changements\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Erreur lors de la copie de core.dll: No such file or directory\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(folder / "BACKUP" / "core.dll"));
}

// Without a whole safety copy a failed removal could not be reverted: the deployment is kept.
TEST(DeleteDeployment, BackupThatCannotBeMadeIsReportedAndTheDeploymentKept) {
  TempFolder root;
  const auto folder = root.path() / "D";
  make_deployment(folder);
  fs::remove_all(folder / "PACK");  // nothing to save: the deletion goes on
  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(delete_deployment(folder, "D", remove_item_from_disk).has_value());
  EXPECT_EQ(captured_stdout.take(), "Deleting deployment : D\nSUPPRIMÉ : D\n");

  // A file named BACKUP cannot be removed (injected) and blocks the creation of the folder.
  make_deployment(folder);
  testing::write_file(folder / "BACKUP", "not a folder");
  testing::CapturedOutput failed_backup;
  const auto result = delete_deployment(folder, "D", failing_at(folder / "BACKUP"));
  const std::string backup = (folder / "BACKUP").string();
  EXPECT_EQ(failed_backup.take_lines(),
            (std::vector<std::string>{
                "Deleting deployment : D",
                "Le dossier BACKUP existe, on le supprime",
                "Erreur lors de la suppression du dossier BACKUP " + backup +
                    ", Erreur lors de la suppression du dossier BACKUP: Device or resource busy",
                "Erreur lors de la création du dossier BACKUP " + backup +
                    ", Erreur lors de la création du dossier BACKUP",
            }));
  EXPECT_EQ(result, std::unexpected(std::string("Erreur lors de la création du dossier BACKUP")));
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "LAUNCH"), "2020-01-01");
  EXPECT_EQ(testing::read_file(folder / "docs" / "manual.txt"), "manual");
}

// A copy into BACKUP that fails (a full disk would; here the copy's path is one the system refuses
// as too long) stops the deletion too, and the partial BACKUP goes. The clean-up's lines name that
// copy, not the creation of BACKUP, which went well.
TEST(DeleteDeployment, CopyIntoBackupThatFailsKeepsTheDeployment) {
  const std::size_t limit = testing::platform_facts().path_limit;
  if (limit == 0)
    GTEST_SKIP() << "no path limit to make the copy fail with here";
  TempFolder root;
  // PACK/app.exe just fits the system's path limit; BACKUP/app.exe, two bytes longer, does not,
  // while BACKUP/a.exe does.
  const std::size_t folder_length = limit - 2 - std::string("/PACK/app.exe").size();
  fs::path folder = root.path();
  while (folder.string().size() < folder_length) {
    const std::size_t room = folder_length - folder.string().size() - 1;  // after a separator
    // Never leave room for a separator alone.
    const std::size_t part = room > 200 && room - 200 == 1 ? 199 : std::min<std::size_t>(room, 200);
    folder /= std::string(part, 'd');
  }
  ASSERT_EQ(folder.string().size(), folder_length);
  testing::write_file(folder / "LAUNCH", "2020-01-01");
  testing::write_file(folder / "PACK" / "a.exe", "a");
  testing::write_file(folder / "PACK" / "app.exe", "app");
  const std::string name = folder.filename().string();

  testing::CapturedOutput captured_stdout;
  EXPECT_TRUE(clean_deployment_entry(folder, 1440, local_today()).has_value());
  const std::string copy_failed = "Erreur lors de la copie de app.exe: File name too long";
  EXPECT_EQ(captured_stdout.take_lines(), (std::vector<std::string>{
                                              "Deleting deployment : " + name,
                                              copy_failed,
                                              "NON SUPPRIMÉ : " + name + " - " + copy_failed,
                                          }));
  EXPECT_FALSE(fs::exists(folder / "BACKUP"));
  EXPECT_EQ(testing::read_file(folder / "PACK" / "a.exe"), "a");
  EXPECT_EQ(testing::read_file(folder / "PACK" / "app.exe"), "app");
  EXPECT_EQ(testing::read_file(folder / "LAUNCH"), "2020-01-01");
}

}  // namespace
}  // namespace launcher
