/*
 * Converts and compares text held as bytes: UTF-8 checking and repair, UTF-8 to and from
 * little-endian UTF-16, ASCII case handling and base64. read_lead() holds the rules for lead bytes
 * and utf8_sequence_length() applies them; the validator, the repair and the UTF-16 encoder step
 * through their input by the length it returns and treat 0 as a fault. The two UTF-16 converters
 * return nullopt at the first malformed input, while utf8_lossy() carries on.
 */
#include "core/text.hpp"

#include <algorithm>
#include <cstdint>

namespace launcher {

namespace {

void put_unit(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

// Does not refuse surrogates, so the caller must join pairs first. 0x20AC takes the third branch:
// 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void put_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The code point of the valid sequence of `length` bytes at `pos`.
std::uint32_t decode_sequence(std::string_view bytes, std::size_t pos, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  // Indexed by sequence length; strips the length marks from the lead byte. For E2 82 AC the code
  // goes through 2, 0x82 and 0x20AC.
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t code = byte(0) & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (byte(i) & 0x3F);
  return code;
}

// What a lead byte says of its sequence: its length (0 for a byte that starts none) and the range
// of the byte after it, narrower than a continuation byte's where that refuses overlong forms,
// surrogates and code points above U+10FFFF.
struct LeadByte {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

LeadByte read_lead(unsigned char lead) {
  if (lead < 0x80)
    return {.length = 1};
  if (lead >= 0xC2 && lead <= 0xDF)
    return {.length = 2};
  if (lead == 0xE0)
    return {.length = 3, .low = 0xA0};  // overlong
  // Must come before the 0xE1 to 0xEF test, which also covers 0xED and would let encoded
  // surrogates through.
  if (lead == 0xED)
    return {.length = 3, .high = 0x9F};  // surrogates
  if (lead >= 0xE1 && lead <= 0xEF)
    return {.length = 3};
  if (lead == 0xF0)
    return {.length = 4, .low = 0x90};  // overlong
  if (lead == 0xF4)
    return {.length = 4, .high = 0x8F};  // above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3)
    return {.length = 4};
  // Continuation bytes, 0xC0 and 0xC1 (overlong forms only) and 0xF5 upwards start no sequence.
  return {};
}

bool is_continuation(unsigned char byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

// `pos` must lie inside `bytes`, as the lead byte is read unchecked.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
  const LeadByte lead = read_lead(byte(0));
  if (lead.length <= 1)
    return lead.length;
  // Tested before the later bytes are read, so a truncated sequence gives 0.
  if (pos + lead.length > bytes.size())
    return 0;
  if (byte(1) < lead.low || byte(1) > lead.high)
    return 0;
  for (std::size_t i = 2; i < lead.length; ++i) {
    if (!is_continuation(byte(i)))
      return 0;
  }
  return lead.length;
}

// Meant for a `pos` where utf8_sequence_length() gave 0. C3 28 gives pos + 1, a cut-off E2 82
// gives the size of `bytes`, and E0 80 80, refused for its range alone, gives `pos` itself.
std::size_t utf8_fault_offset(std::string_view bytes, std::size_t pos) {
  const LeadByte lead = read_lead(static_cast<unsigned char>(bytes[pos]));
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (pos + i >= bytes.size())
      return bytes.size();
    if (!is_continuation(static_cast<unsigned char>(bytes[pos + i])))
      return pos + i;
  }
  return pos;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, pos);
    if (length == 0)
      return false;
    pos += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, pos);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      // One byte is skipped per fault, so E2 82 41 becomes two U+FFFD and an A.
      ++pos;
    } else {
      text.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return text;
}

std::optional<std::string> utf8_to_utf16le(std::string_view text) {
  std::string out;
  // An ASCII byte doubles and longer sequences do not grow, so this is enough for any input.
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_sequence_length(text, pos);
    if (length == 0)
      return std::nullopt;
    const std::uint32_t code = decode_sequence(text, pos, length);
    // For U+1F600 `v` is 0xF600, and 0xD800 | 0x3D and 0xDC00 | 0x200 give the pair D83D DE00.
    if (code >= 0x10000) {
      const std::uint32_t v = code - 0x10000;
      put_unit(out, 0xD800 | (v >> 10));
      put_unit(out, 0xDC00 | (v & 0x3FF));
    } else {
      put_unit(out, code);
    }
    pos += length;
  }
  return out;
}

std::optional<std::string> utf16le_to_utf8(std::string_view bytes) {
  if (bytes.size() % 2 != 0)
    return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  const auto unit_at = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index * 2])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index * 2 + 1])) << 8);
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(i);
    // A trailing surrogate is accepted only by the pair branch below, which steps over it.
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units)
        return std::nullopt;
      const std::uint32_t low = unit_at(i + 1);
      if (low < 0xDC00 || low > 0xDFFF)
        return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      put_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else {
      put_utf8(out, unit);
    }
  }
  return out;
}

// Bytes above 0x7F are untouched, so lowercasing keeps UTF-8 valid and does not depend on the
// locale.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  for (auto& c : lowered)
    c = ascii_lower(c);
  return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal() reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  // The size test keeps the subtraction from wrapping; an empty suffix matches any text.
  return text.size() >= suffix.size() &&
         equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap for input shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
             kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left: "Ma" becomes 0x4D6100, whose top three groups of six bits give "TWE" before
    // the '='.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return text;
}

}  // namespace launcher
