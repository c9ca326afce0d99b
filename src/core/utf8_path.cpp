#include "core/utf8_path.hpp"

#include <type_traits>

namespace launcher {

namespace {

void append_utf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    text += static_cast<char>(0xC0 | (code_point >> 6));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += static_cast<char>(0xE0 | (code_point >> 12));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code_point >> 18));
    text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// UTF-16 names may hold an unpaired surrogate, which u8string() refuses with an exception. It is
// written as the three bytes of its code point: strict UTF-8 (is_valid_utf8) rejects them, as it
// rejects a Linux name that is not UTF-8, so callers see the name as not Unicode.
template <typename Unit>
std::string utf8_of_utf16(std::basic_string_view<Unit> units) {
  std::string text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(units[i]);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size()) {
      const char32_t next = static_cast<char16_t>(units[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(text, unit);
  }
  return text;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return {std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size())};
}

std::string utf8_of(const std::filesystem::path& path) {
  using Unit = std::filesystem::path::value_type;
  if constexpr (std::is_same_v<Unit, wchar_t>) {
    return utf8_of_utf16(std::basic_string_view<Unit>(path.native()));
  } else {
    const auto text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
  }
}

}  // namespace launcher
