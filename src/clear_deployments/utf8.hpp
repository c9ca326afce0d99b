#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace launcher {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Length of the valid UTF-8 sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// `bytes` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace launcher
