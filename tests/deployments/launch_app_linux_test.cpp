// A POSIX process that has ended stays a zombie until its parent reaps it; Windows has no such
// state.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/utf8_path.hpp"
#include "deployments/launch_app.hpp"
#include "deployments/launch_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;

using LaunchApp = testing::LaunchFixture;

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // pid (comm) state ppid ...
    const auto close = line.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == parent && state == "Z")
      ++zombies;
  }
  return zombies;
}

TEST_F(LaunchApp, EndedModulesLeaveNoZombie) {
  const fs::path exe = install_module("m.exe");
  for (int i = 0; i < 3; ++i) {
    const fs::path record = next_record();
    ASSERT_TRUE(launch_app({utf8_of(exe), "u", "p", "D"}, root_text()).has_value());
    ASSERT_EQ(testing::wait_for_module_record(record).size(), 6u);
  }
  // The modules have written their records and are ending; none may stay a zombie.
  int zombies = zombie_children();
  for (int i = 0; i < 500 && zombies > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    zombies = zombie_children();
  }
  EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace launcher
