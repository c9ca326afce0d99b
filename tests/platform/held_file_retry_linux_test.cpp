#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/held_file_retry.hpp"
#include "support/captured_output.hpp"

namespace launcher {
namespace {

using namespace std::chrono_literals;

// Nothing holds a file on Linux: whatever a step fails with, it is tried once and answered as is.
TEST(HeldFileRetry, NoErrorIsWaitedOutOnLinux) {
  for (const int code : {EACCES, EBUSY, EPERM, ETXTBSY, ENOENT}) {
    SCOPED_TRACE(code);
    const std::error_code error(code, std::generic_category());
    EXPECT_FALSE(is_held_file_error(error));
    int tries = 0;
    testing::CapturedOutput errors(testing::OutputStream::Stderr);
    EXPECT_EQ(retry_while_held("x",
                               [&] {
                                 ++tries;
                                 return error;
                               }),
              error);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(errors.take(), "");
  }
}

}  // namespace
}  // namespace launcher
