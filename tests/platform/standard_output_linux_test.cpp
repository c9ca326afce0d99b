#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/standard_output.hpp"

namespace launcher {
namespace {

// Standard output and error taken away, as a program started without them has neither.
TEST(StandardOutput, ThereUntilBothOutputAndErrorAreGone) {
  EXPECT_TRUE(has_standard_output());
  const int output = ::dup(STDOUT_FILENO);
  const int error = ::dup(STDERR_FILENO);
  ASSERT_GE(output, 0);
  ASSERT_GE(error, 0);
  ::close(STDOUT_FILENO);
  const bool with_error_only = has_standard_output();
  ::close(STDERR_FILENO);
  const bool with_neither = has_standard_output();
  ::dup2(output, STDOUT_FILENO);
  ::dup2(error, STDERR_FILENO);
  ::close(output);
  ::close(error);
  EXPECT_TRUE(with_error_only);
  EXPECT_FALSE(with_neither);
}

}  // namespace
}  // namespace launcher
