#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>

namespace launcher::bzip2 {

// The bytes after the input that the bit reader may load without using them. Every loop that can
// consume bits checks the position at least once per this many bytes.
inline constexpr std::size_t kInputPadding = 256;

// The most compressed bytes a block of a well-formed stream takes: its header with the longest
// tables, and 900,001 codes of at most 20 bits. A block found longer than this is damaged.
inline constexpr std::size_t kMaxBlockBytes = 2'400'000;

static_assert(std::endian::native == std::endian::little);

// Bits most significant first, from bytes followed by kInputPadding readable bytes.
class BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t size, std::uint64_t position = 0)
      : data_(data), end_(std::uint64_t{size} * 8), position_(position) {}

  // The next `count` bits (at most 32), without using them.
  std::uint32_t peek(unsigned count) const {
    std::uint64_t word;
    std::memcpy(&word, data_ + (position_ >> 3), sizeof word);
    word = std::byteswap(word) << (position_ & 7);
    return static_cast<std::uint32_t>(word >> (64 - count));
  }
  void skip(unsigned count) { position_ += count; }
  std::uint32_t take(unsigned count) {
    const std::uint32_t bits = peek(count);
    skip(count);
    return bits;
  }

  std::uint64_t position() const { return position_; }
  // Whether the bits used so far went past the real input into the padding.
  bool overran() const { return position_ > end_; }

 private:
  const unsigned char* data_;
  std::uint64_t end_;
  std::uint64_t position_;
};

// What the 48 bits at the start of a block say.
enum class Marker { block, end_of_stream, other };
Marker read_marker(BitReader& bits);

// A block whose codes are decoded: links[i] holds in its low 8 bits the i-th byte of the sorted
// rotations and, above them, the position that follows it in the block's original order.
struct LinkedBlock {
  std::span<std::uint32_t> links;  // the block's size
  std::uint32_t start = 0;         // the position of the block's first byte
  std::uint32_t crc = 0;           // stored CRC of the block's decoded bytes
  bool randomised = false;         // its bytes go through derandomise() before their runs
};

// Decodes the block after its marker into `links`, which has room for the stream's largest
// block.
[[nodiscard]] std::expected<LinkedBlock, std::string> read_block(BitReader& bits,
                                                                 std::span<std::uint32_t> links);

// Writes each block's bytes in original order into `bytes` (each the size of its block). Two
// blocks are followed at once, so that waiting on memory for one overlaps the other.
void unlink_blocks(std::span<const LinkedBlock> blocks, std::span<unsigned char* const> bytes);

// Undoes what a randomised block's writer did to its bytes (in original order, before their runs
// are undone): flips the lowest bit of those that the format's table of random numbers points at.
// Old bzip2 versions wrote such blocks for data that sorted slowly, and other writers still do.
void derandomise(std::span<unsigned char> bytes);

// Undoes the run-length step bzip2 applies before sorting: four equal bytes are followed by a
// count of further copies. The state lives for one block.
class RunExpander {
 public:
  // Expands `input` into `output` as far as both allow: how many input bytes were used and how
  // many output bytes were written. Leaves room for the longest run, 255 bytes, in neither.
  struct Step {
    std::size_t used;
    std::size_t written;
  };
  Step expand(std::span<const unsigned char> input, std::span<unsigned char> output);

 private:
  unsigned last_ = 256;  // no byte yet
  unsigned repeats_ = 0;
};

// The CRC-32 bzip2 keeps (polynomial 0x04C11DB7, most significant bit first), continued over
// `bytes`; start with 0.
std::uint32_t block_crc(std::uint32_t crc, std::span<const unsigned char> bytes);

}  // namespace launcher::bzip2
