#include <gtest/gtest.h>

#include "platform/log_file.hpp"

namespace launcher {
namespace {

// /dev/full answers every write as a full disk does: the line is lost at once, nothing waits or
// throws.
TEST(LogFile, AFullDiskLosesTheLine) {
  LogFile full("/dev/full");
  EXPECT_FALSE(full.append("a line\n"));
  EXPECT_FALSE(full.append("another line\n"));
}

}  // namespace
}  // namespace launcher
