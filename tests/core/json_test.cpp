#include "core/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace launcher {
namespace {

std::string nested(int depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(ParseJson, RefusesDeepDocumentsBeforeBuildingAValue) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<JsonFault> fault;  // none: parsed
  };
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth), std::nullopt},
      {"one level past the limit", nested(kMaxJsonDepth + 1), JsonFault::TooDeep},
      {"objects count as levels", std::string(200, '{') + std::string(200, '}'),
       JsonFault::TooDeep},
      {"50,000 levels in a member", R"({"id":1,"args":)" + nested(50000) + "}", JsonFault::TooDeep},
      {"brackets inside strings do not count",
       R"({"a":")" + std::string(5000, '[') + R"(","b":")" + std::string(5000, '{') + "\"}",
       std::nullopt},
      {"an escaped quote does not end a string",
       R"({"a":"\"[[[[)" + std::string(5000, '[') + R"(\\","b":)" + nested(3) + "}", std::nullopt},
      {"closing brackets first do not hide the depth", "]]]]" + nested(kMaxJsonDepth + 1),
       JsonFault::TooDeep},
      {"not JSON", "{\"id\":1,", JsonFault::NotJson},
      {"text that is not UTF-8", "\"\xff\"", JsonFault::NotJson},
      {"empty", "", JsonFault::NotJson},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto parsed = parse_json(test.text);
    if (test.fault) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), *test.fault);
    } else {
      EXPECT_TRUE(parsed);
    }
  }
  EXPECT_EQ(json_fault_text(JsonFault::TooDeep), "nested deeper than 128 levels");
  EXPECT_EQ(json_fault_text(JsonFault::NotJson), "not JSON");
}

TEST(DumpJson, RepairsTextThatIsNotUtf8AndKeepsTheRest) {
  struct Case {
    Json value;
    std::string text;
  };
  const Case cases[] = {
      {Json("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\""},
      {Json{{"error", "/home/u\xc3\x28/data"}}, "{\"error\":\"/home/u\xEF\xBF\xBD(/data\"}"},
      {Json{{"b", 1}, {"a", {"é", true}}}, "{\"b\":1,\"a\":[\"é\",true]}"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(dump_json(test.value), test.text);
  }
}

}  // namespace
}  // namespace launcher
