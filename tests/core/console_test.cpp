#include "core/console.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/captured_output.hpp"

namespace launcher {
namespace {

// Every read of `input` with the limit, as "line:<text>", "too long" or "ended".
std::vector<std::string> reads(const std::string& input, std::size_t limit) {
  std::istringstream in(input);
  std::vector<std::string> out;
  std::string line;
  while (true) {
    switch (read_bounded_line(in, line, limit)) {
      case LineRead::Line:
        out.push_back("line:" + line);
        break;
      case LineRead::TooLong:
        // Nothing of a dropped line may stay in the buffer, where it could pass for input.
        EXPECT_TRUE(line.empty());
        out.emplace_back("too long");
        break;
      case LineRead::Ended:
        out.emplace_back("ended");
        return out;
    }
  }
}

TEST(BoundedLines, DropsTheLongLineAndGoesOn) {
  using Reads = std::vector<std::string>;
  struct Case {
    std::string input;
    Reads expected;
  };
  const Case cases[] = {
      {"", {"ended"}},
      {"a\nbb\n", {"line:a", "line:bb", "ended"}},
      {"a\nlast", {"line:a", "line:last", "ended"}},
      {"\n\n", {"line:", "line:", "ended"}},
      {"1234\n12345\nok\n", {"line:1234", "too long", "line:ok", "ended"}},
      {std::string(1 << 20, 'x') + "\n{}", {"too long", "line:{}", "ended"}},
      {"123456789", {"too long", "ended"}},
  };
  for (const auto& test : cases) {
    // With a limit of 4, "1234" just fits and "12345" does not. The message is cut to 20
    // characters because one input is a megabyte long.
    EXPECT_EQ(reads(test.input, 4), test.expected) << test.input.substr(0, 20);
  }
}

TEST(DiagnosticLog, GetsEveryDiagnosticLineAsPrintedButNoOutputLine) {
  std::vector<std::string> logged;
  set_diagnostic_log([&logged](std::string_view line) { logged.emplace_back(line); });
  testing::CapturedOutput out;
  print_line("launching D");
  print_error_line("fatal: no display");
  print_output_line(R"({"id":1,"ok":true,"value":["u","the password"]})");
  set_diagnostic_log({});
  print_line("after the log went");
  EXPECT_EQ(out.take(),
            "launching D\n{\"id\":1,\"ok\":true,\"value\":[\"u\",\"the password\"]}\nafter the log "
            "went\n");
  EXPECT_EQ(logged, (std::vector<std::string>{"launching D", "fatal: no display"}));
}

TEST(DiagnosticLog, ALogThatFailsChangesNothingForThePrinter) {
  set_diagnostic_log([](std::string_view) { throw std::runtime_error("disk full"); });
  testing::CapturedOutput out;
  EXPECT_NO_THROW(print_line("still printed"));
  set_diagnostic_log({});
  EXPECT_EQ(out.take(), "still printed\n");
}

}  // namespace
}  // namespace launcher
