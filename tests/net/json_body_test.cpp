/*
 * Checks that parse_json_body returns either the parsed value or a Decode error whose text gives
 * the fault after a fixed prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/json_body.hpp"

namespace launcher {
namespace {

TEST(JsonBody, AFaultIsADecodeErrorNamingItAndWhereItIs) {
  // The limit is 128 nested levels, so of the 200 brackets the 129th is refused, hence column 129;
  // 1e999 is too large for a double.
  const std::pair<std::string, std::string> cases[] = {
      {"<!DOCTYPE html><html></html>", "expected value at line 1 column 1"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
      {"[1e999]", "invalid JSON value"},
  };
  for (const auto& [text, fault] : cases) {
    const auto parsed = parse_json_body(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().kind, HttpError::Kind::Decode);
    EXPECT_EQ(parsed.error().describe(), "error decoding response body: " + fault);
  }
  const auto parsed = parse_json_body(R"( {"data":{"ok":[true]}} )");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (Json{{"data", {{"ok", {true}}}}}));
}

}  // namespace
}  // namespace launcher
