#include "net/json_body.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace launcher {

namespace {

constexpr int kMaxDepth = kMaxJsonDepth;

// A recursive-descent checker that stops at the first fault. It exists for its texts: the JSON
// library's own messages are long and name its internals.
class SyntaxChecker {
 public:
  explicit SyntaxChecker(std::string_view text) : text_(text) {}

  std::optional<std::string> run() {
    if (!value(0))
      return fault_;
    skip_whitespace();
    if (!at_end())
      return fault_at("trailing characters");
    return std::nullopt;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  // A fault at the byte under the cursor, or at the end of the text.
  bool fail(std::string_view what) {
    fault_ = fault_at(what);
    return false;
  }

  std::string fault_at(std::string_view what) const {
    const std::size_t at = std::min(pos_, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    const std::size_t column = at_end() ? at - line_start : at - line_start + 1;
    return std::string(what) + " at line " + std::to_string(line) + " column " +
           std::to_string(column);
  }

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
        if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
          return number();
        return fail("expected value");
    }
  }

  bool literal(std::string_view word) {
    for (char expected : word) {
      if (at_end())
        return fail("EOF while parsing a value");
      if (text_[pos_] != expected)
        return fail("expected ident");
      ++pos_;
    }
    return true;
  }

  bool digits() {
    if (at_end())
      return fail("EOF while parsing a value");
    if (peek() < '0' || peek() > '9')
      return fail("invalid number");
    while (!at_end() && peek() >= '0' && peek() <= '9')
      ++pos_;
    return true;
  }

  bool number() {
    if (peek() == '-')
      ++pos_;
    if (!at_end() && peek() == '0') {
      ++pos_;
      if (!at_end() && peek() >= '0' && peek() <= '9')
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

  bool hex_quad(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end())
        return fail("EOF while parsing a string");
      const unsigned char c = peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return fail("invalid escape");
      }
      out = out * 16 + digit;
      ++pos_;
    }
    return true;
  }

  bool escape() {
    if (at_end())
      return fail("EOF while parsing a string");
    const unsigned char c = peek();
    ++pos_;
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return true;
      case 'u':
        break;
      default:
        --pos_;
        return fail("invalid escape");
    }
    std::uint32_t unit = 0;
    if (!hex_quad(unit))
      return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return fail("invalid unicode code point");
    if (unit < 0xD800 || unit > 0xDBFF)
      return true;
    if (text_.substr(pos_, 2) != "\\u")
      return fail("lone leading surrogate in hex escape");
    pos_ += 2;
    if (!hex_quad(unit))
      return false;
    if (unit < 0xDC00 || unit > 0xDFFF)
      return fail("lone leading surrogate in hex escape");
    return true;
  }

  // One UTF-8 encoded character starting at a byte >= 0x80.
  bool utf8_sequence() {
    const unsigned char lead = peek();
    int extra = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, min = 0x10000;
    } else {
      return fail("invalid unicode code point");
    }
    std::uint32_t code = lead & (0x3F >> extra);
    const std::size_t start = pos_;
    ++pos_;
    for (int i = 0; i < extra; ++i) {
      if (at_end())
        return fail("EOF while parsing a string");
      if ((peek() & 0xC0) != 0x80)
        return fail("invalid unicode code point");
      code = (code << 6) | (peek() & 0x3F);
      ++pos_;
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      pos_ = start;
      return fail("invalid unicode code point");
    }
    return true;
  }

  bool string() {
    ++pos_;  // opening quote
    while (true) {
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
      } else if (c >= 0x80) {
        if (!utf8_sequence())
          return false;
      } else {
        ++pos_;
      }
    }
  }

  bool array(int depth) {
    if (depth > kMaxDepth)
      return fail("recursion limit exceeded");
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
      if (!at_end() && peek() == ']')
        return fail("trailing comma");
    }
  }

  bool object(int depth) {
    if (depth > kMaxDepth)
      return fail("recursion limit exceeded");
    ++pos_;
    skip_whitespace();
    if (at_end())
      return fail("EOF while parsing an object");
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      if (at_end())
        return fail("EOF while parsing an object");
      if (peek() != '"')
        return fail("key must be a string");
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
  std::string fault_;
};

}  // namespace

std::optional<std::string> json_syntax_fault(std::string_view text) {
  return SyntaxChecker(text).run();
}

std::expected<Json, HttpError> parse_json_body(std::string_view body) {
  // The checker runs first: it bounds the nesting depth before the library's recursive parser
  // sees the text, and it gives the fault's description.
  if (auto fault = json_syntax_fault(body)) {
    return std::unexpected(HttpError{.kind = HttpError::Kind::Decode, .cause = std::move(*fault)});
  }
  Json value = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return std::unexpected(
        HttpError{.kind = HttpError::Kind::Decode, .cause = "invalid JSON value"});
  }
  return value;
}

}  // namespace launcher
