#pragma once

#include <string>
#include <string_view>

namespace launcher {

// Text for the Windows files of the platform layer, which speak UTF-16 to the system and UTF-8 to
// the rest of the launcher. The conversions are core/text.hpp's, on wchar_t strings.

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The system's description of a Windows error code, without the trailing line break
// ("error <code>" when the system has none).
std::string system_error_text(unsigned long code);

}  // namespace launcher
