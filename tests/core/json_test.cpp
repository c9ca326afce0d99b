/*
 * Checks the JSON reader and writer at their edges. parse_json() gets faulty texts and must name
 * the first fault with its position, refuse documents nested too deeply and return good values
 * unchanged; dump_json() must write valid UTF-8 even when a value holds broken bytes. The tests
 * are tables of inputs and results, with two helpers that build nested documents.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace launcher {
namespace {

// nested(2, "1") gives "[[1]]".
std::string nested(int depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// nested_objects(2) gives {"a":{"a":1}}; the number in the middle adds no level.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += R"({"a":)";
  return text + "1" + std::string(depth, '}');
}

TEST(ParseJson, NamesTheFirstFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string fault;  // empty: well-formed
  };
  // Columns count bytes from 1 and start again after a line feed: in {"a" 1} the stray 1 is the
  // sixth byte, hence column 6. A text that ends too early is given the position of its last byte,
  // so {"a":1 also yields column 6, and an empty text column 0. The input with a NUL passes its
  // length, or the string would end at the NUL.
  const Case cases[] = {
      {"<!DOCTYPE html><html></html>", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"ok":true} trailing)", "trailing characters at line 1 column 13"},
      {"{\"a\":1}\n  x", "trailing characters at line 2 column 3"},
      {std::string("{\"a\":1}\0x", 9), "trailing characters at line 1 column 8"},
      {"[1,\r\n  2,\r\n  x]", "expected value at line 3 column 3"},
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
      {R"(["\ud800"])", "lone leading surrogate in hex escape at line 1 column 9"},
      {R"(["\ud800\u0041"])", "lone leading surrogate in hex escape at line 1 column 15"},
      {R"(["\udc00"])", "invalid unicode code point at line 1 column 9"},
      // Text that is not UTF-8: the fault is where the bytes stop being a character.
      {"[\"\xff\"]", "invalid unicode code point at line 1 column 3"},
      {"{\"k\xc3(\":1}", "invalid unicode code point at line 1 column 5"},
      {"[\"\xe0\x80\xaf\"]", "invalid unicode code point at line 1 column 3"},      // overlong
      {"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 3"},      // surrogate
      {"[\"\xf4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 3"},  // > U+10FFFF
      {"[\"\xe2\x82", "EOF while parsing a string at line 1 column 4"},
      {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
      // A number the checker passes but no double holds.
      {"[1e999]", "invalid JSON value"},
      // A byte order mark may lead; its bytes count as columns.
      {"\xEF\xBB\xBF{\"a\":[1,]}", "trailing comma at line 1 column 12"},
      {"\xEF\xBB{}", "expected value at line 1 column 1"},
      // Well-formed values, whitespace and a byte order mark around them included.
      {" {\"data\":{\"x\":[1,-2.5e+3,true,false,null,\"\\u00e9\\ud83d\\ude00\xc3\xa9\"]}}\r\n\t",
       ""},
      {"\xEF\xBB\xBF{}", ""},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_json(c.text);
    // A successful parse is compared as an empty fault, so a text wrongly accepted fails here just
    // like one wrongly refused.
    EXPECT_EQ(parsed ? "" : parsed.error().description, c.fault);
  }
}

TEST(ParseJson, RefusesDeepDocumentsBeforeBuildingAValue) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<JsonFault::Kind> fault;  // none: parsed
  };
  // The limit itself still parses and one level more is refused, for arrays and objects alike. The
  // strings with 5,000 brackets would go far past the limit if their content were counted, so they
  // prove that the depth count knows where a string begins and ends.
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth), std::nullopt},
      {"one level past the limit", nested(kMaxJsonDepth + 1), JsonFault::Kind::TooDeep},
      {"objects at the limit", nested_objects(kMaxJsonDepth), std::nullopt},
      {"objects count as levels", nested_objects(kMaxJsonDepth + 1), JsonFault::Kind::TooDeep},
      {"50,000 levels in a member", R"({"id":1,"args":)" + nested(50000) + "}",
       JsonFault::Kind::TooDeep},
      {"50,000 levels never closed", R"({"id":1,"args":)" + std::string(50000, '['),
       JsonFault::Kind::TooDeep},
      {"brackets inside strings do not count",
       R"({"a":")" + std::string(5000, '[') + R"(","b":")" + std::string(5000, '{') + "\"}",
       std::nullopt},
      {"an escaped quote does not end a string",
       R"({"a":"\"[[[[)" + std::string(5000, '[') + R"(\\","b":)" + nested(3) + "}", std::nullopt},
      // Reading stops at the first fault, so nothing past it is counted or built.
      {"a fault before the limit is the fault", "]]]]" + nested(kMaxJsonDepth + 1),
       JsonFault::Kind::NotJson},
      {"not JSON", "{\"id\":1,", JsonFault::Kind::NotJson},
      {"text that is not UTF-8", "\"\xff\"", JsonFault::Kind::NotJson},
      {"empty", "", JsonFault::Kind::NotJson},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto parsed = parse_json(test.text);
    if (test.fault) {
      // Has to stop the test on a wrong success, because the next lines read an error that a
      // successful parse does not have.
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().kind, *test.fault);
      // This text depends on the kind of fault alone and carries no line or column.
      EXPECT_EQ(json_fault_text(parsed.error()), *test.fault == JsonFault::Kind::TooDeep
                                                     ? "nested deeper than 128 levels"
                                                     : "not JSON");
    } else {
      EXPECT_TRUE(parsed);
    }
  }
}

TEST(ParseJson, KeepsValuesExactly) {
  // The raw string holds JSON escapes, such as a backslash followed by n, which the reader must
  // turn into the characters themselves; the expected text below is already decoded.
  const auto parsed = parse_json(R"({"s":"quote \" backslash \\ line\n é 😀","n":[1,2]})");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ((*parsed)["s"], "quote \" backslash \\ line\n é 😀");
  EXPECT_EQ((*parsed)["n"].size(), 2u);
}

TEST(DumpJson, RepairsTextThatIsNotUtf8AndKeepsTheRest) {
  struct Case {
    Json value;
    std::string text;
  };
  // In the second row 0xC3 opens a two-byte character that "(" cannot continue: the lead byte
  // alone is replaced and "(" survives. The third row shows that members keep their insertion
  // order, "b" before "a".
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
