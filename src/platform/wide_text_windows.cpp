#include "platform/wide_text.hpp"

#include <windows.h>

#include <utility>

#include "core/text.hpp"

namespace launcher {

static_assert(sizeof(wchar_t) == 2, "Windows wide strings are UTF-16");

std::wstring wide_from_utf8(std::string_view text) {
  const std::string bytes = utf8_to_utf16le(utf8_lossy(text)).value_or(std::string());
  std::wstring wide(bytes.size() / 2, L'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const wchar_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  if (auto utf8 = utf16le_to_utf8(bytes))
    return std::move(*utf8);
  // Some surrogate is unpaired: convert unit by unit, each unpaired one as U+FFFD.
  std::string lossy;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const bool paired =
        high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if ((high && !paired) || low) {
      lossy += "\xEF\xBF\xBD";
    } else {
      const std::size_t count = paired ? 2 : 1;
      lossy += utf8_from_wide(text.substr(i, count));
      i += count - 1;
    }
  }
  return lossy;
}

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8_from_wide(std::wstring_view(buffer, length))
                                : "error " + std::to_string(code);
  if (buffer != nullptr)
    ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace launcher
