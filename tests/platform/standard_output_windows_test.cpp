#include <gtest/gtest.h>
#include <windows.h>

#include "platform/standard_output.hpp"

namespace launcher {
namespace {

// The standard handles taken away, as a windowed program started from the Start menu has none.
TEST(StandardOutput, ThereUntilBothOutputAndErrorAreGone) {
  EXPECT_TRUE(has_standard_output());
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  const bool with_error_only = has_standard_output();
  ::SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
  const bool with_neither = has_standard_output();
  ::SetStdHandle(STD_OUTPUT_HANDLE, output);
  ::SetStdHandle(STD_ERROR_HANDLE, error);
  EXPECT_TRUE(with_error_only);
  EXPECT_FALSE(with_neither);
}

}  // namespace
}  // namespace launcher
