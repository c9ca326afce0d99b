#include "commands/clear_local_deployments_command.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/captured_output.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

class ClearLocalDeploymentsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "OLD" / "PACK");
    std::ofstream(root_ / "OLD" / "LAUNCH") << "2000-01-01";
    std::ofstream(root_ / "OLD" / "PACK" / "app.exe") << "app";
  }

  [[nodiscard]] CommandResult call(const fs::path& root, Json args) {
    const auto command = clear_local_deployments_command(root, removals_);
    return testing::run_task(std::get<TaskBody>(command.body)(std::move(args)));
  }

  std::shared_ptr<BackgroundRemovals> removals_ = std::make_shared<BackgroundRemovals>();
  testing::TempFolder folder_;
  const fs::path root_ = folder_.path();
};

// The task suspends while the run's own threads work, and resumes on its executor with null; the
// removal runs on that executor too, which here runs until it is done.
TEST_F(ClearLocalDeploymentsCommand, AnswersNullOnceTheRunHasEnded) {
  testing::CapturedOutput captured_stdout;
  EXPECT_EQ(call(root_, Json{{"deploymentsTtlInMinutes", 0}}), Json(nullptr));
  const std::string out = captured_stdout.take();
  EXPECT_FALSE(fs::exists(root_ / "OLD"));
  EXPECT_FALSE(fs::exists(root_ / "CLEAN_LOCK"));
  EXPECT_TRUE(out.ends_with("Fichier CLEAN_LOCK supprimé\n")) << out;

  testing::CapturedOutput absent_root;
  // Neither a missing root nor a negative time-to-live is an error: the answer is still null.
  EXPECT_EQ(call(root_ / "absent", Json{{"deploymentsTtlInMinutes", -5}}), Json(nullptr));
  (void)absent_root.take();
}

TEST_F(ClearLocalDeploymentsCommand, ArgumentErrorsTouchNothing) {
  // A string, a fraction and null are all refused, with an error that names the argument.
  for (const Json& ttl : {Json("30"), Json(30.5), Json(nullptr)}) {
    const auto result = call(root_, Json{{"deploymentsTtlInMinutes", ttl}});
    ASSERT_FALSE(result.has_value()) << ttl;
    EXPECT_NE(result.error().get<std::string>().find("deploymentsTtlInMinutes"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(root_ / "OLD" / "LAUNCH"));
  EXPECT_FALSE(fs::exists(root_ / "CLEAN_LOCK"));
}

}  // namespace
}  // namespace launcher
