#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// The decoded bytes of one entry on their way to its file, counted and summed into their CRC-32
// against the size the entry announced. Every decoder's output passes through take() before it is
// written, so that data which decodes to more than it announced stops at the first piece that
// would pass that size, with nothing of that piece written: a few hundred bytes of BZIP2 can
// decode to hundreds of megabytes, which must not reach the disk before the entry is found out.
class DecodedBytes {
 public:
  explicit DecodedBytes(std::uint64_t announced_size) : announced_(announced_size) {}

  // Counts the next `size` bytes at `data`; refuses them, counting none, when they would take the
  // entry past its announced size.
  [[nodiscard]] bool take(const unsigned char* data, std::size_t size);

  std::uint64_t count() const { return count_; }
  std::uint32_t crc() const { return crc_; }

 private:
  std::uint64_t announced_;
  std::uint64_t count_ = 0;
  std::uint32_t crc_ = 0;
};

}  // namespace launcher
