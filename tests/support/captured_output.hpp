#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/output_lines.hpp"

namespace launcher::testing {

enum class OutputStream { Stdout, Stderr };

// What the code under test writes to the standard output or error from here on, until take().
// A test that stops before take() (a failed ASSERT) ends the capture with it and writes out what
// was captured, the failure's own message included, so that the next test can capture again and
// nothing is lost.
class CapturedOutput {
 public:
  explicit CapturedOutput(OutputStream stream = OutputStream::Stdout) : stream_(stream) {
    if (stream_ == OutputStream::Stdout)
      ::testing::internal::CaptureStdout();
    else
      ::testing::internal::CaptureStderr();
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  ~CapturedOutput() {
    if (taken_)
      return;
    const std::string text = take();
    std::FILE* stream = stream_ == OutputStream::Stdout ? stdout : stderr;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
  }

  // Ends the capture and gives what was written; once.
  std::string take() {
    taken_ = true;
    return stream_ == OutputStream::Stdout ? ::testing::internal::GetCapturedStdout()
                                           : ::testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> take_lines() { return split_lines(take()); }

 private:
  OutputStream stream_;
  bool taken_ = false;
};

}  // namespace launcher::testing
