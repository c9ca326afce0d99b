#pragma once

// What the central-directory reader and the streamed reader both need of the ZIP record layout.

#include <cstddef>
#include <cstdint>

namespace launcher {

// Size of the end-of-central-directory record without its comment.
inline constexpr std::size_t kEndRecordSize = 22;
// A 32-bit field holding this value is given in the ZIP64 extra field instead.
inline constexpr std::uint32_t kZip64Marker = 0xffffffff;

// The unsigned little-endian number of `bytes` bytes (at most 8) at `p`.
inline std::uint64_t little_endian(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | p[i];
  return value;
}

}  // namespace launcher
