/*
 * Checks the strict UTF-8 validator against well-formed and malformed byte sequences, then the
 * lossy conversion that puts U+FFFD in place of a bad byte.
 */
#include "clear_deployments/utf8.hpp"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(Utf8, StrictValidation) {
  const struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"2024-03-01", true},
      {"SUPPRIMÉ 🧐", true},
      {"\xc3\x28", false},          // continuation missing
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong "/"
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf0\x9f\xa7", false},      // cut short
      {"\xff", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  // The literals are split because a hex escape takes in the hex digits after it: "\xffb" would be
  // one escape.
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b\xc3\xa9"),
            "a\xEF\xBF\xBD"
            "b\xc3\xa9");
}

}  // namespace
}  // namespace launcher
