/*
 * Keeps an entry's running byte count and CRC-32, both left untouched when a piece is refused.
 */
#include "archive/codecs/decoded_bytes.hpp"

#include <libdeflate.h>

namespace launcher {

bool DecodedBytes::take(const unsigned char* data, std::size_t size) {
  // The subtraction cannot wrap, since count_ never passes announced_, whereas count_ + size
  // could.
  if (size > announced_ - count_)
    return false;
  count_ += size;
  crc_ = libdeflate_crc32(crc_, data, size);  // faster than zlib's
  return true;
}

}  // namespace launcher
