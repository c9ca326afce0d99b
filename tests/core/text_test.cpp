/*
 * Checks the text helpers on byte strings: UTF-8 validation and repair, conversion to and from
 * little-endian UTF-16, case folding limited to ASCII, and Base64. Malformed input must be refused
 * or repaired, not passed on.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(Utf8, StrictValidationAndWhereItFails) {
  const struct {
    std::string_view bytes;
    bool valid;
    // A missing continuation is reported at the byte that should have been one, or at the end of a
    // text cut short: 3 for the three bytes F0 9F A7. Overlong forms, surrogates and values out of
    // range are reported at the lead byte, 0.
    std::size_t fault_at = 0;  // utf8_fault_offset of an invalid first sequence
  } cases[] = {
      {"", true},
      {"2024-03-01", true},
      {"SUPPRIMÉ 🧐", true},
      {"\xc3\x28", false, 1},          // continuation missing
      {"\xc0\xaf", false, 0},          // overlong "/"
      {"\xe0\x80\xaf", false, 0},      // overlong "/"
      {"\xed\xa0\x80", false, 0},      // surrogate
      {"\xf4\x90\x80\x80", false, 0},  // above U+10FFFF
      {"\xf0\x9f\xa7", false, 3},      // cut short
      {"\xe2\x28\xa1", false, 1},      // cut short by a character
      {"\xff", false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    if (!c.valid) {
      EXPECT_EQ(utf8_fault_offset(c.bytes, 0), c.fault_at) << c.bytes;
    }
  }
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b\xc3\xa9"),
            "a\xEF\xBF\xBD"
            "b\xc3\xa9");
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

TEST(Utf16, RoundTripsEveryPlaneAndRefusesMalformedInput) {
  // The UTF-16 strings pass their length because some hold a NUL byte. For U+1F9D0, taking off
  // 0x10000 leaves 0xF9D0; its upper ten bits give D83E, its lower ten DDD0, each stored low byte
  // first.
  const struct {
    std::string utf8;
    std::string utf16le;
  } cases[] = {
      {"", ""},
      {"A", std::string("A\0", 2)},
      {"é", std::string("\xe9\x00", 2)},
      {"€", std::string("\xac\x20", 2)},
      {"🧐", std::string("\x3e\xd8\xd0\xdd", 4)},  // a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16le(c.utf8), c.utf16le) << c.utf8;
    EXPECT_EQ(utf16le_to_utf8(c.utf16le), c.utf8) << c.utf8;
  }
  EXPECT_EQ(utf8_to_utf16le("\xc0\xaf"), std::nullopt);                  // overlong
  EXPECT_EQ(utf8_to_utf16le("\xed\xa0\x80"), std::nullopt);              // surrogate
  EXPECT_EQ(utf16le_to_utf8(std::string("A", 1)), std::nullopt);         // odd byte count
  EXPECT_EQ(utf16le_to_utf8(std::string("\x3e\xd8", 2)), std::nullopt);  // lone high surrogate
  EXPECT_EQ(utf16le_to_utf8(std::string("\xd0\xdd", 2)), std::nullopt);  // lone low surrogate
}

TEST(AsciiCase, FoldsLettersOnly) {
  EXPECT_EQ(ascii_lowercase("Content-Type: É"), "content-type: É");
  EXPECT_TRUE(equals_ignoring_ascii_case("LOCATION", "location"));
  EXPECT_FALSE(equals_ignoring_ascii_case("location", "locations"));
  EXPECT_TRUE(ends_with_ignoring_ascii_case("VESTRA.EXE", ".exe"));
  // A text shorter than the suffix must simply not match.
  EXPECT_FALSE(ends_with_ignoring_ascii_case("exe", ".exe"));
}

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases)
    EXPECT_EQ(base64_encode(plain), encoded) << plain;
  // The bits of FF FE 00 split into 63, 63, 56 and 0, which covers "/" and a zero byte inside the
  // input.
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
}  // namespace launcher
