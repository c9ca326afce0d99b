#pragma once

// What the central-directory reader and the streamed reader both need of the ZIP record layout.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace launcher {

// The signatures that open each kind of record.
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

// Sizes of the fixed parts of the records.
inline constexpr std::size_t kLocalSize = 30;
inline constexpr std::size_t kCentralSize = 46;
inline constexpr std::size_t kZip64LocatorSize = 20;

// Bits of the general-purpose flags.
inline constexpr std::uint16_t kEncryptedFlag = 0x0001;
inline constexpr std::uint16_t kDescriptorFlag = 0x0008;  // sizes and CRC-32 follow the data
inline constexpr std::uint16_t kUtf8NameFlag = 0x0800;

// The extra field that holds the 64-bit sizes and offset.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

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

// Calls visit(id, data, size) for each field of a record's extra fields, in order; false when a
// field runs past their end (the fields before it are visited). Fewer than 4 bytes left at the end
// are no field.
template <typename Visit>
bool for_each_extra_field(const unsigned char* extra, std::size_t length, Visit&& visit) {
  for (std::size_t at = 0; at + 4 <= length;) {
    const auto id = static_cast<std::uint16_t>(little_endian(extra + at, 2));
    const auto size = static_cast<std::size_t>(little_endian(extra + at + 2, 2));
    if (at + 4 + size > length)
      return false;
    visit(id, extra + at + 4, size);
    at += 4 + size;
  }
  return true;
}

// Fills the values that hold kZip64Marker from the ZIP64 extra field's `size` bytes at `field`,
// where they follow each other in the order given (the record's fixed order); false when one of
// them is not there, with those before it filled.
inline bool read_zip64_values(const unsigned char* field, std::size_t size,
                              std::initializer_list<std::uint64_t*> values) {
  std::size_t used = 0;
  for (auto* value : values) {
    if (*value != kZip64Marker)
      continue;
    if (used + 8 > size)
      return false;
    *value = little_endian(field + used, 8);
    used += 8;
  }
  return true;
}

}  // namespace launcher
