#pragma once

#include <string>
#include <string_view>

namespace launcher {

// An entry's stored name as UTF-8, read as libzip reads it: as it is when the entry flags it UTF-8
// or when it reads as UTF-8 (printable ASCII, tabs and line breaks, and well-formed multi-byte
// sequences), otherwise as code page 437, the ZIP format's original character set, whose bytes
// below 0x20 are the graphic characters of the IBM PC.
std::string name_as_utf8(std::string_view raw_name, bool flagged_utf8);

}  // namespace launcher
