#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/log_file.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

// /dev/full answers every write as a full disk does: the line is lost at once, nothing waits or
// throws.
TEST(LogFile, AFullDiskLosesTheLine) {
  LogFile full("/dev/full");
  EXPECT_FALSE(full.append("a line\n"));
  EXPECT_FALSE(full.append("another line\n"));
}

// What someone else put at the log's place is never written to, and a log of the user's that
// others could read is made the user's alone before the next line goes in.
TEST(LogFile, WritesOnlyToAFileOfTheUsersOwn) {
  namespace fs = std::filesystem;
  testing::TempFolder temp;
  const fs::path log = temp.path() / "launcher.log";
  const fs::path target = temp.path() / "other.txt";

  testing::write_file(target, "kept\n");
  fs::create_symlink(target, log);
  EXPECT_FALSE(LogFile(log).append("a line\n"));
  EXPECT_EQ(testing::read_file(target), "kept\n");
  fs::remove(log);

  if (::geteuid() == 0) {
    testing::write_file(log, "");
    ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(LogFile(log).append("a line\n"));
    EXPECT_EQ(testing::read_file(log), "");
    fs::remove(log);
  }

  testing::write_file(log, "old\n");
  fs::permissions(log, fs::perms(0644));
  EXPECT_TRUE(LogFile(log).append("a line\n"));
  EXPECT_EQ(testing::read_file(log), "old\na line\n");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace launcher
