#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// UTF-8 text to UTF-16 little-endian bytes (no terminator); nothing for malformed UTF-8.
std::optional<std::string> utf8_to_utf16le(std::string_view text);

// UTF-16 little-endian bytes to UTF-8; nothing for an odd byte count or an unpaired surrogate.
std::optional<std::string> utf16le_to_utf8(std::string_view bytes);

}  // namespace launcher
