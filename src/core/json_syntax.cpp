/*
 * Walks a JSON text from its start, without building a value, and reports the first fault with its
 * line and column. run() skips a byte order mark, hands the text to value(), and then allows
 * nothing but whitespace. value() picks a method by the first byte, and array() and object() call
 * it back for their members with the depth counted up. The methods share the cursor `pos_`; once
 * fail() has stored a fault they return false, and callers must pass that false up without moving
 * on.
 */
#include "core/json_syntax.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/text.hpp"

namespace launcher {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

using ByteSet = std::array<bool, 256>;

constexpr ByteSet kWhitespace = [] {
  ByteSet set{};
  for (const unsigned char c : {' ', '\t', '\n', '\r'})
    set[c] = true;
  return set;
}();

// Bytes that stand for themselves in a string: not the quote, the backslash, a control character
// or part of a character of more than one byte.
constexpr ByteSet kPlainInString = [] {
  ByteSet set{};
  // 0x7F counts as plain; bytes from 0x80 stay false so that string() sends them to the UTF-8
  // check.
  for (unsigned c = 0x20; c < 0x80; ++c)
    set[c] = c != '"' && c != '\\';
  return set;
}();

// A recursive-descent checker that stops at the first fault. It bounds the nesting before the JSON
// library builds anything, and it gives the fault's text: the library's own messages are long and
// name its internals.
class SyntaxChecker {
 public:
  // `text` is only viewed and must outlive the checker, which serves a single run() because the
  // cursor is not reset.
  explicit SyntaxChecker(std::string_view text) : text_(text) {}

  [[nodiscard]] std::expected<void, JsonFault> run() {
    // Positions still count the mark's three bytes: a fault right after it is at column 4.
    if (text_.starts_with(kByteOrderMark))
      pos_ = kByteOrderMark.size();
    if (!value(0))
      return std::unexpected(std::move(fault_));
    skip_whitespace();
    if (!at_end()) {
      fail("trailing characters");
      return std::unexpected(std::move(fault_));
    }
    return {};
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Needs !at_end(), as there is no bounds check here.
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  void skip_whitespace() { skip_while(kWhitespace); }

  // Moves past the bytes of `kind`; a local cursor keeps the loop in registers.
  void skip_while(const ByteSet& kind) {
    std::size_t pos = pos_;
    while (pos < text_.size() && kind[static_cast<unsigned char>(text_[pos])])
      ++pos;
    pos_ = pos;
  }

  // A fault at the byte under the cursor, or at the end of the text.
  bool fail(std::string_view what, JsonFault::Kind kind = JsonFault::Kind::NotJson) {
    const std::size_t at = std::min(pos_, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    // In `{"a":}` the last brace is at offset 5, so its column is 6; the text `[1` ends at offset
    // 2 and gives column 2.
    const std::size_t column = at_end() ? at - line_start : at - line_start + 1;
    fault_ = JsonFault{.kind = kind,
                       .description = std::string(what) + " at line " + std::to_string(line) +
                                      " column " + std::to_string(column)};
    return false;
  }

  // `depth` is the number of arrays and objects already open around this value.
  bool value(int depth) {
    skip_whitespace();
    if (at_end())
      return fail("EOF while parsing a value");
    switch (peek()) {
      case 'n':
        return literal("null");
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case '"':
        return string();
      case '[':
        return array(depth + 1);
      case '{':
        return object(depth + 1);
      default:
        if (peek() == '-' || is_digit(peek()))
          return number();
        return fail("expected value");
    }
  }

  static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

  // Leaves the byte after the word to the caller: `nullx` passes here and is then refused as
  // trailing characters or a missing separator.
  bool literal(std::string_view word) {
    for (const char expected : word) {
      if (at_end())
        return fail("EOF while parsing a value");
      if (text_[pos_] != expected)
        return fail("expected ident");
      ++pos_;
    }
    return true;
  }

  // Needs at least one digit; serves the integer part, the fraction and the exponent.
  bool digits() {
    if (at_end())
      return fail("EOF while parsing a value");
    if (!is_digit(peek()))
      return fail("invalid number");
    while (!at_end() && is_digit(peek()))
      ++pos_;
    return true;
  }

  // Checks the form and not the size: `1e999` passes here.
  bool number() {
    if (peek() == '-')
      ++pos_;
    if (!at_end() && peek() == '0') {
      // A leading zero must stand alone: `0.5` passes, `01` is refused at the 1.
      ++pos_;
      if (!at_end() && is_digit(peek()))
        return fail("invalid number");
    } else if (!digits()) {
      return false;
    }
    if (!at_end() && peek() == '.') {
      ++pos_;
      if (!digits())
        return false;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-'))
        ++pos_;
      if (!digits())
        return false;
    }
    return true;
  }

  // Four hexadecimal digits of a \u escape.
  bool hex_quad(std::uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end())
        return fail("EOF while parsing a string");
      const unsigned char c = peek();
      std::uint32_t digit = 0;
      if (is_digit(c)) {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
      // For `00E9` the unit goes through 0, 0, 14 and 14 * 16 + 9 = 233.
      unit = unit * 16 + digit;
      ++pos_;
    }
    return true;
  }

  // The escape after a backslash; a \u escape of a leading surrogate must be followed by one of
  // a trailing surrogate.
  bool escape() {
    if (at_end())
      return fail("EOF while parsing a string");
    switch (peek()) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++pos_;
        return true;
      case 'u':
        ++pos_;
        break;
      default:
        return fail("invalid escape");
    }
    std::uint32_t unit = 0;
    if (!hex_quad(unit))
      return false;
    // A trailing surrogate with no leading one before it. The cursor is already past the four
    // digits, so the fault is placed after them.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return fail("invalid unicode code point");
    if (unit < 0xD800 || unit > 0xDBFF)
      return true;
    // The cursor is at most at the end of the text, so substr() cannot throw and a cut-off text
    // simply compares unequal.
    if (text_.substr(pos_, 2) != "\\u")
      return fail("lone leading surrogate in hex escape");
    pos_ += 2;
    if (!hex_quad(unit))
      return false;
    if (unit < 0xDC00 || unit > 0xDFFF)
      return fail("lone leading surrogate in hex escape");
    return true;
  }

  // One character of at least two bytes; the fault is placed where the bytes stop being one.
  bool utf8_character() {
    const std::size_t length = utf8_sequence_length(text_, pos_);
    if (length != 0) {
      pos_ += length;
      return true;
    }
    // Moves the cursor to where the sequence breaks, for fail() to report. A sequence cut off by
    // the end of the text puts it at the end and is reported as EOF.
    pos_ = utf8_fault_offset(text_, pos_);
    if (at_end())
      return fail("EOF while parsing a string");
    return fail("invalid unicode code point");
  }

  // Called with the cursor on the opening quote, for values and object keys alike.
  bool string() {
    ++pos_;  // opening quote
    while (true) {
      skip_while(kPlainInString);
      if (at_end())
        return fail("EOF while parsing a string");
      const unsigned char c = peek();
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        if (!escape())
          return false;
      } else if (c < 0x20) {
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      } else if (!utf8_character()) {
        return false;
      }
    }
  }

  bool array(int depth) {
    // The outermost container has depth 1, so 128 open levels pass and the 129th is refused before
    // any deeper call.
    if (depth > kMaxJsonDepth)
      return fail("recursion limit exceeded", JsonFault::Kind::TooDeep);
    ++pos_;
    skip_whitespace();
    if (at_end())
      return fail("EOF while parsing a list");
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      if (!value(depth))
        return false;
      skip_whitespace();
      if (at_end())
        return fail("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        return true;
      }
      if (peek() != ',')
        return fail("expected `,` or `]`");
      ++pos_;
      skip_whitespace();
      // A text that ends after the comma is left to value(), which reports the EOF.
      if (!at_end() && peek() == ']')
        return fail("trailing comma");
    }
  }

  bool object(int depth) {
    if (depth > kMaxJsonDepth)
      return fail("recursion limit exceeded", JsonFault::Kind::TooDeep);
    ++pos_;
    skip_whitespace();
    if (at_end())
      return fail("EOF while parsing an object");
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      // Catches a text that ends after a comma; for the first member the end was already checked
      // above.
      if (at_end())
        return fail("EOF while parsing an object");
      if (peek() != '"')
        return fail("key must be a string");
      // Keys are not compared, so a repeated key is no fault here.
      if (!string())
        return false;
      skip_whitespace();
      if (at_end())
        return fail("EOF while parsing an object");
      if (peek() != ':')
        return fail("expected `:`");
      ++pos_;
      if (!value(depth))
        return false;
      skip_whitespace();
      if (at_end())
        return fail("EOF while parsing an object");
      if (peek() == '}') {
        ++pos_;
        return true;
      }
      if (peek() != ',')
        return fail("expected `,` or `}`");
      ++pos_;
      skip_whitespace();
      if (!at_end() && peek() == '}')
        return fail("trailing comma");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  JsonFault fault_;  // set by fail()
};

}  // namespace

std::expected<void, JsonFault> check_json_syntax(std::string_view text) {
  return SyntaxChecker(text).run();
}

}  // namespace launcher
