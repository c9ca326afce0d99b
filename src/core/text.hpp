#pragma once

// Text helpers shared by every layer: strict UTF-8, UTF-16 little-endian for the credential vault,
// ASCII case folding for protocol names (headers, schemes, file suffixes) and Base64.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Length of the valid UTF-8 sequence starting at `pos`, or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Where the bytes at `pos`, which are not one valid UTF-8 sequence, go wrong: the first byte that
// cannot continue the sequence, `bytes.size()` when the bytes end inside it, or `pos` itself when
// the lead byte starts no sequence or the sequence is whole but overlong, a surrogate or above
// U+10FFFF.
std::size_t utf8_fault_offset(std::string_view bytes, std::size_t pos);

// `bytes` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 text to UTF-16 little-endian bytes (no terminator); nothing for malformed UTF-8.
std::optional<std::string> utf8_to_utf16le(std::string_view text);

// UTF-16 little-endian bytes to UTF-8; nothing for an odd byte count or an unpaired surrogate.
std::optional<std::string> utf16le_to_utf8(std::string_view bytes);

// ASCII letters folded to lower case; every other byte is kept as it is.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

}  // namespace launcher
