#include <gtest/gtest.h>

#include <string>

#include "net/json_body.hpp"

namespace launcher {
namespace {

struct FaultCase {
  std::string text;
  std::string fault;  // empty: well-formed
};

TEST(JsonBody, NamesTheFirstFaultAndWhereItIs) {
  const FaultCase cases[] = {
      {"<!DOCTYPE html><html></html>", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"ok":true} trailing)", "trailing characters at line 1 column 13"},
      {"{\"a\":1}\n  x", "trailing characters at line 2 column 3"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"([1,2)", "EOF while parsing a list at line 1 column 4"},
      {R"({"a":"b)", "EOF while parsing a string at line 1 column 7"},
      {"{\"a\":\n  tru }", "expected ident at line 2 column 6"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"([1 2])", "expected `,` or `]` at line 1 column 4"},
      {R"([1,])", "trailing comma at line 1 column 4"},
      {R"({a:1})", "key must be a string at line 1 column 2"},
      {R"([01])", "invalid number at line 1 column 3"},
      {R"([1.])", "invalid number at line 1 column 4"},
      {R"(["\q"])", "invalid escape at line 1 column 4"},
      {"[\"\x01\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\"\xff\"]", "invalid unicode code point at line 1 column 3"},
      {R"(["\ud800"])", "lone leading surrogate in hex escape at line 1 column 9"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
      // Well-formed values, whitespace around them included.
      {" {\"data\":{\"x\":[1,-2.5e+3,true,false,null,\"\\u00e9\\ud83d\\ude00\xc3\xa9\"]}}\r\n\t",
       ""},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    const auto fault = json_syntax_fault(c.text);
    EXPECT_EQ(fault.value_or(""), c.fault) << c.text;
    const auto parsed = parse_json_body(c.text);
    EXPECT_EQ(parsed.has_value(), c.fault.empty()) << c.text;
    if (!parsed) {
      EXPECT_EQ(parsed.error().describe(), "error decoding response body: " + c.fault);
    }
  }
}

TEST(JsonBody, KeepsValuesExactly) {
  const auto parsed = parse_json_body(R"({"s":"quote \" backslash \\ line\n é 😀","n":[1,2]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["s"], "quote \" backslash \\ line\n é 😀");
  EXPECT_EQ((*parsed)["n"].size(), 2u);
}

}  // namespace
}  // namespace launcher
