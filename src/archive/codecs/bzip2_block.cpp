#include "archive/codecs/bzip2_block.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "archive/codecs/stream_decoder.hpp"

namespace launcher::bzip2 {

namespace {

constexpr std::uint64_t kBlockMarker = 0x314159265359;
constexpr std::uint64_t kEndMarker = 0x177245385090;

constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kMaxSymbols = 258;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kMinGroups = 2;
constexpr unsigned kGroupSize = 50;
// Streams may announce more selectors than a block of 900,000 bytes can use; the rest are read
// and dropped.
constexpr unsigned kMaxSelectors = 18002;
// Runs of the first list byte are coded in up to 21 binary digits.
constexpr unsigned kMaxRunDigits = 21;

// Codes of up to this many bits are found with one table lookup.
constexpr unsigned kFastBits = 10;

// A group's prefix code: a lookup table for its short codes, and for the long ones, the first and
// last code of each length and where its symbols start, with the symbols in code order.
struct CodeTable {
  std::array<std::uint16_t, 1u << kFastBits> fast{};  // symbol << 5 | length; 0 for longer codes
  std::array<std::int64_t, kMaxCodeLength + 1> first{};
  std::array<std::int64_t, kMaxCodeLength + 1> last{};  // below first: no code of that length
  std::array<std::uint32_t, kMaxCodeLength + 1> offset{};
  std::array<std::uint16_t, kMaxSymbols> symbols{};
  unsigned shortest = 1;
};

// Builds the canonical code bzip2 assigns to these lengths (shorter codes first, then by symbol)
// and decodes it as libbz2 does, also where the lengths are not those of a prefix code: the codes
// of each length follow those of the length before even where they run past what the length
// holds, and the shortest length whose codes reach as far as the bits wins. Bits that reach a
// length's codes never fall before its first one, so each code found names one of its symbols,
// and the codes that run past their length are never met.
void build_table(std::span<const std::uint8_t> lengths, CodeTable& table) {
  table = CodeTable{};
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  unsigned shortest = kMaxCodeLength;
  unsigned longest = 1;
  for (const auto length : lengths) {
    ++count[length];
    shortest = std::min<unsigned>(shortest, length);
    longest = std::max<unsigned>(longest, length);
  }
  table.shortest = shortest;
  std::int64_t code = 0;
  std::uint32_t offset = 0;
  for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
    table.last[length] = -1;
    if (length < shortest || length > longest)
      continue;
    table.first[length] = code;
    table.offset[length] = offset;
    table.last[length] = code + count[length] - 1;
    code = (code + count[length]) << 1;
    offset += count[length];
  }
  auto next = table.first;
  auto place = table.offset;
  for (unsigned symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned length = lengths[symbol];
    const std::int64_t symbol_code = next[length]++;
    table.symbols[place[length]++] = static_cast<std::uint16_t>(symbol);
    if (length <= kFastBits && symbol_code < (std::int64_t{1} << length)) {
      const unsigned spread = kFastBits - length;
      const auto entry = static_cast<std::uint16_t>(symbol << 5 | length);
      std::fill_n(table.fast.begin() + (symbol_code << spread), std::size_t{1} << spread, entry);
    }
  }
}

// The symbol of a code longer than the lookup table's; kMaxSymbols when none matches.
unsigned decode_long(const CodeTable& table, BitReader& bits) {
  for (unsigned length = std::max(table.shortest, kFastBits + 1); length <= kMaxCodeLength;
       ++length) {
    const std::int64_t code = bits.peek(length);
    if (code <= table.last[length]) {
      bits.skip(length);
      return table.symbols[table.offset[length] + (code - table.first[length])];
    }
  }
  return kMaxSymbols;
}

// Shifts list[0, count) up by one with moves of `Width` bytes: each from the top down, and the
// lowest chunk loaded before anything is stored. Needs count >= Width.
template <std::size_t Width>
inline void shift_up(unsigned char* list, unsigned count) {
  unsigned char lowest[Width];
  std::memcpy(lowest, list, Width);
  for (unsigned top = count; top > Width; top -= Width) {
    unsigned char chunk[Width];
    std::memcpy(chunk, list + top - Width, Width);
    std::memcpy(list + top - Width + 1, chunk, Width);
  }
  std::memcpy(list + 1, lowest, Width);
}

// Moves list[index] to the front. For data that hardly compresses, the index is often large.
inline unsigned char move_to_front(unsigned char* list, unsigned index) {
  const unsigned char front = list[index];
  if (index >= 16) {
    shift_up<16>(list, index);
  } else if (index >= 4) {
    shift_up<4>(list, index);
  } else {
    for (unsigned i = index; i > 0; --i)
      list[i] = list[i - 1];
  }
  list[0] = front;
  return front;
}

}  // namespace

Marker read_marker(BitReader& bits) {
  const std::uint64_t high = bits.take(24);
  const std::uint64_t marker = high << 24 | bits.take(24);
  if (marker == kBlockMarker)
    return Marker::block;
  if (marker == kEndMarker)
    return Marker::end_of_stream;
  return Marker::other;
}

namespace {

// What a block says before its codes: the move-to-front list's start, the coding tables, and which
// table codes each group of 50 symbols.
struct BlockTables {
  // The bytes the block uses, in order; the move-to-front list starts with them.
  std::array<unsigned char, 256 + 16> list{};
  unsigned in_use = 0;
  unsigned groups = 0;
  std::array<std::uint8_t, kMaxSelectors> selectors;
  unsigned usable_selectors = 0;
  std::array<CodeTable, kMaxGroups> tables;
};

// The bytes the block uses: a bit per range of 16 byte values, then a bit per byte of each range
// present.
bool read_used_bytes(BitReader& bits, BlockTables& block) {
  const std::uint32_t ranges = bits.take(16);
  for (unsigned range = 0; range < 16; ++range) {
    if ((ranges & (0x8000u >> range)) == 0)
      continue;
    const std::uint32_t present = bits.take(16);
    for (unsigned byte = 0; byte < 16; ++byte) {
      if ((present & (0x8000u >> byte)) != 0)
        block.list[block.in_use++] = static_cast<unsigned char>(range * 16 + byte);
    }
  }
  return block.in_use != 0;
}

// The number of tables and the selectors, each a move-to-front position in unary.
bool read_selectors(BitReader& bits, BlockTables& block) {
  block.groups = bits.take(3);
  const unsigned selector_count = bits.take(15);
  if (block.groups < kMinGroups || block.groups > kMaxGroups || selector_count == 0)
    return false;
  std::array<std::uint8_t, kMaxGroups> group_list{0, 1, 2, 3, 4, 5};
  for (unsigned i = 0; i < selector_count; ++i) {
    unsigned index = 0;
    while (bits.take(1) != 0) {
      if (++index >= block.groups)
        return false;
    }
    const std::uint8_t group = group_list[index];
    std::copy_backward(group_list.begin(), group_list.begin() + index,
                       group_list.begin() + index + 1);
    group_list[0] = group;
    if (i < kMaxSelectors)
      block.selectors[i] = group;
    if (bits.overran())
      return false;
  }
  block.usable_selectors = std::min(selector_count, kMaxSelectors);
  return true;
}

// Each table's code lengths, the first given in 5 bits and each next as steps up or down from the
// one before.
bool read_code_tables(BitReader& bits, BlockTables& block) {
  const unsigned alphabet = block.in_use + 2;
  std::array<std::uint8_t, kMaxSymbols> lengths;
  for (unsigned group = 0; group < block.groups; ++group) {
    int length = static_cast<int>(bits.take(5));
    for (unsigned symbol = 0; symbol < alphabet; ++symbol) {
      for (;;) {
        if (length < 1 || length > static_cast<int>(kMaxCodeLength) || bits.overran())
          return false;
        if (bits.take(1) == 0)
          break;
        length += bits.take(1) == 0 ? 1 : -1;
      }
      lengths[symbol] = static_cast<std::uint8_t>(length);
    }
    build_table(std::span(lengths).first(alphabet), block.tables[group]);
  }
  return true;
}

// The block's bytes in the order of its last column, each with how often it was seen.
struct LastColumn {
  std::uint32_t size = 0;
  std::array<std::uint32_t, 256> counts{};
};

// Decodes the codes up to the end of the block: runs of the list's first byte (two symbols as
// binary digits), list positions, and the end of the block. Each byte goes into `out` with its
// count; nothing when the codes are damaged.
std::optional<LastColumn> decode_symbols(BitReader& bits, BlockTables& block,
                                         std::span<std::uint32_t> out) {
  const unsigned end_of_block = block.in_use + 1;
  std::uint32_t* const last = out.data();
  const auto capacity = static_cast<std::uint32_t>(out.size());
  LastColumn column;
  std::uint32_t size = 0;
  std::uint32_t run = 0;
  unsigned run_digits = 0;
  for (unsigned selector = 0;; ++selector) {
    if (selector >= block.usable_selectors || bits.overran())
      return std::nullopt;
    const CodeTable& table = block.tables[block.selectors[selector]];
    for (unsigned n = 0; n < kGroupSize; ++n) {
      unsigned symbol;
      if (const std::uint16_t entry = table.fast[bits.peek(kFastBits)]; entry != 0) {
        bits.skip(entry & 31);
        symbol = entry >> 5;
      } else {
        symbol = decode_long(table, bits);
        if (symbol == kMaxSymbols)
          return std::nullopt;
      }
      if (symbol <= 1) {
        if (run_digits == kMaxRunDigits)
          return std::nullopt;
        run += (symbol + 1) << run_digits++;
        continue;
      }
      if (run_digits != 0) {
        if (run > capacity - size)
          return std::nullopt;
        const unsigned char byte = block.list[0];
        column.counts[byte] += run;
        std::fill_n(last + size, run, byte);
        size += run;
        run = 0;
        run_digits = 0;
      }
      if (symbol == end_of_block) {
        column.size = size;
        return column;
      }
      if (size == capacity)
        return std::nullopt;
      const unsigned char byte = move_to_front(block.list.data(), symbol - 1);
      ++column.counts[byte];
      last[size++] = byte;
    }
  }
}

// Each position learns which one follows it: the i-th occurrence of a byte in the block's last
// column is its i-th occurrence in the sorted first column.
void link_positions(const LastColumn& column, std::span<std::uint32_t> links) {
  std::array<std::uint32_t, 256> next;
  std::uint32_t sum = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    next[byte] = sum;
    sum += column.counts[byte];
  }
  for (std::uint32_t i = 0; i < column.size; ++i)
    links[next[links[i] & 0xff]++] |= i << 8;
}

}  // namespace

std::expected<LinkedBlock, std::string> read_block(BitReader& bits,
                                                   std::span<std::uint32_t> links) {
  const std::uint32_t crc = bits.take(32);
  const bool randomised = bits.take(1) != 0;
  const std::uint32_t origin = bits.take(24);
  BlockTables block;
  if (!read_used_bytes(bits, block) || !read_selectors(bits, block) ||
      !read_code_tables(bits, block)) {
    return damaged_data();
  }
  const auto column = decode_symbols(bits, block, links);
  if (!column || bits.overran() || origin >= column->size)
    return damaged_data();
  link_positions(*column, links);
  return LinkedBlock{.links = links.first(column->size),
                     .start = links[origin] >> 8,
                     .crc = crc,
                     .randomised = randomised};
}

void unlink_blocks(std::span<const LinkedBlock> blocks, std::span<unsigned char* const> bytes) {
  std::size_t first = 0;
  if (blocks.size() >= 2) {
    const std::uint32_t* const a = blocks[0].links.data();
    const std::uint32_t* const b = blocks[1].links.data();
    unsigned char* const out_a = bytes[0];
    unsigned char* const out_b = bytes[1];
    std::uint32_t at_a = blocks[0].start;
    std::uint32_t at_b = blocks[1].start;
    const std::size_t both = std::min(blocks[0].links.size(), blocks[1].links.size());
    for (std::size_t i = 0; i < both; ++i) {
      const std::uint32_t link_a = a[at_a];
      const std::uint32_t link_b = b[at_b];
      out_a[i] = static_cast<unsigned char>(link_a);
      out_b[i] = static_cast<unsigned char>(link_b);
      at_a = link_a >> 8;
      at_b = link_b >> 8;
    }
    for (std::size_t i = both; i < blocks[0].links.size(); ++i) {
      const std::uint32_t link = a[at_a];
      out_a[i] = static_cast<unsigned char>(link);
      at_a = link >> 8;
    }
    for (std::size_t i = both; i < blocks[1].links.size(); ++i) {
      const std::uint32_t link = b[at_b];
      out_b[i] = static_cast<unsigned char>(link);
      at_b = link >> 8;
    }
    first = 2;
  }
  for (std::size_t k = first; k < blocks.size(); ++k) {
    const std::uint32_t* const links = blocks[k].links.data();
    std::uint32_t at = blocks[k].start;
    for (std::size_t i = 0; i < blocks[k].links.size(); ++i) {
      const std::uint32_t link = links[at];
      bytes[k][i] = static_cast<unsigned char>(link);
      at = link >> 8;
    }
  }
}

RunExpander::Step RunExpander::expand(std::span<const unsigned char> input,
                                      std::span<unsigned char> output) {
  constexpr std::size_t kLongestRun = 255;
  const unsigned char* in = input.data();
  unsigned char* out = output.data();
  std::size_t used = 0;
  std::size_t written = 0;
  while (used < input.size() && written + kLongestRun + 1 <= output.size()) {
    const unsigned byte = in[used++];
    if (repeats_ == 4) {
      std::memset(out + written, static_cast<int>(last_), byte);
      written += byte;
      repeats_ = 0;
      continue;
    }
    out[written++] = static_cast<unsigned char>(byte);
    if (byte == last_) {
      ++repeats_;
    } else {
      last_ = byte;
      repeats_ = 1;
    }
  }
  return {.used = used, .written = written};
}

namespace {
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_crc_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::uint32_t byte = 0; byte < 256; ++byte)
      tables[k][byte] = (tables[k - 1][byte] << 8) ^ tables[0][tables[k - 1][byte] >> 24];
  }
  return tables;
}
constexpr auto kCrcTables = make_crc_tables();
}  // namespace

std::uint32_t block_crc(std::uint32_t crc, std::span<const unsigned char> bytes) {
  const auto& t = kCrcTables;
  crc = ~crc;
  const unsigned char* p = bytes.data();
  std::size_t left = bytes.size();
  // Eight bytes at a time: the CRC register meets the first four, the other four go through
  // tables of their own.
  while (left >= 8) {
    const std::uint32_t high = crc ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                      std::uint32_t{p[2]} << 8 | p[3]);
    crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xff] ^ t[5][(high >> 8) & 0xff] ^
          t[4][high & 0xff] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    left -= 8;
  }
  while (left-- > 0)
    crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  return ~crc;
}

}  // namespace launcher::bzip2
