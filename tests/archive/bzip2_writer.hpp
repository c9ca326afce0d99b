#pragma once

// A BZIP2 writer for tests that makes, at random, the choices the format leaves to a writer and
// that libbz2's encoder never makes: blocks cut anywhere up to the largest the header allows,
// runs of the run-length step split anywhere or counted up to 255, randomised blocks, unused bytes
// in the used-bytes map and empty ranges in it, two to six coding tables with code lengths up to 20
// (complete codes or not), selectors beyond those the block needs, and code lengths that wander on
// their way.

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/codecs/bzip2_block.hpp"

namespace launcher::testing {

class Bzip2BitWriter {
 public:
  void put(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (filled_ % 8 == 0)
        bytes_.push_back('\0');
      if (((value >> i) & 1) != 0)
        bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (filled_ % 8)));
      ++filled_;
    }
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
  std::size_t filled_ = 0;
};

class RandomBzip2Writer {
 public:
  explicit RandomBzip2Writer(unsigned seed) : random_(seed) {}

  // A stream of `plain` with the header's block size `level` (1 to 9).
  std::string write(const std::string& plain, unsigned level) {
    Bzip2BitWriter bits;
    bits.put('B', 8);
    bits.put('Z', 8);
    bits.put('h', 8);
    bits.put('0' + level, 8);
    const std::size_t capacity = std::size_t{100'000} * level;
    std::uint32_t combined = 0;
    std::size_t at = 0;
    while (at < plain.size()) {
      // A cut anywhere: small blocks often, the largest the header allows sometimes.
      const std::size_t limit =
          chance(4) ? capacity : 5 + random_() % std::min<std::size_t>(capacity, 6000);
      std::vector<unsigned char> block;
      const std::size_t used = run_length_step(std::string_view(plain).substr(at), limit, block);
      const auto piece = std::span(reinterpret_cast<const unsigned char*>(plain.data()) + at, used);
      const std::uint32_t crc = bzip2::block_crc(0, piece);
      write_block(bits, block, crc);
      combined = (combined << 1 | combined >> 31) ^ crc;
      at += used;
    }
    bits.put(0x177245385090, 48);
    bits.put(combined, 32);
    return bits.take();
  }

 private:
  bool chance(unsigned one_in) { return random_() % one_in == 0; }

  // The run-length step over the start of `plain`, into at most `limit` bytes: four equal bytes
  // are followed by a count of further copies. Answers how many bytes of `plain` it took.
  std::size_t run_length_step(std::string_view plain, std::size_t limit,
                              std::vector<unsigned char>& out) {
    const unsigned largest_count = chance(2) ? 255 : 1 + random_() % 255;
    std::size_t at = 0;
    while (at < plain.size()) {
      std::size_t run = 1;
      while (at + run < plain.size() && plain[at + run] == plain[at] && run < 4 + largest_count)
        ++run;
      const auto byte = static_cast<unsigned char>(plain[at]);
      if (run < 4) {
        if (out.size() + run > limit)
          break;
        out.insert(out.end(), run, byte);
      } else {
        if (out.size() + 5 > limit)
          break;
        // A shorter count than the run allows leaves the rest to a run of its own.
        const std::size_t count = chance(6) ? random_() % (run - 3) : run - 4;
        out.insert(out.end(), 4, byte);
        out.push_back(static_cast<unsigned char>(count));
        run = 4 + count;
      }
      at += run;
    }
    return at;
  }

  void write_block(Bzip2BitWriter& bits, std::vector<unsigned char> block, std::uint32_t crc) {
    const bool randomised = chance(4);
    if (randomised)
      bzip2::derandomise(block);  // flipping the same bits again undoes it
    const std::size_t n = block.size();
    // The sorted rotations (a block holds at least one byte).
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i)
      order[i] = i;
    std::vector<unsigned char> twice(block);
    twice.insert(twice.end(), block.begin(), block.end());
    std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
      return std::ranges::lexicographical_compare(std::span(twice).subspan(a, n),
                                                  std::span(twice).subspan(b, n));
    });
    const auto origin = static_cast<std::uint32_t>(std::ranges::find(order, 0u) - order.begin());

    // The used-bytes map, with bytes the block does not use and empty ranges now and then.
    std::vector<bool> used(256, false);
    for (const auto byte : block)
      used[byte] = true;
    if (chance(3)) {
      for (int extra = static_cast<int>(random_() % 20); extra > 0; --extra)
        used[random_() % 256] = true;
    }
    std::vector<unsigned char> list;
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (used[byte])
        list.push_back(static_cast<unsigned char>(byte));
    }
    const auto in_use = static_cast<unsigned>(list.size());

    // Move-to-front positions of the last column, runs of the first as binary digits.
    std::vector<std::uint16_t> symbols;
    std::uint32_t zeros = 0;
    const auto flush_zeros = [&] {
      while (zeros > 0) {
        const bool odd = (zeros & 1) != 0;
        symbols.push_back(odd ? 0 : 1);  // RUNA counts one, RUNB two, at each binary digit
        zeros = (zeros - (odd ? 1 : 2)) / 2;
      }
    };
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char byte = block[(order[i] + n - 1) % n];
      const auto position = static_cast<unsigned>(std::ranges::find(list, byte) - list.begin());
      if (position == 0) {
        ++zeros;
        continue;
      }
      flush_zeros();
      std::rotate(list.begin(), list.begin() + position, list.begin() + position + 1);
      symbols.push_back(static_cast<std::uint16_t>(position + 1));
    }
    flush_zeros();
    symbols.push_back(static_cast<std::uint16_t>(in_use + 1));

    const unsigned alphabet = in_use + 2;
    const unsigned groups = 2 + random_() % 5;
    const std::size_t needed = (symbols.size() + 49) / 50;
    std::size_t selector_count = needed;
    if (chance(3))
      selector_count = std::min<std::size_t>(32767, needed + random_() % (chance(10) ? 20000 : 30));
    std::vector<unsigned> selectors(selector_count);
    for (auto& selector : selectors)
      selector = random_() % groups;
    std::vector<std::vector<unsigned>> lengths(groups);
    for (auto& table : lengths)
      table = code_lengths(alphabet);

    bits.put(0x314159265359, 48);
    bits.put(crc, 32);
    bits.put(randomised ? 1 : 0, 1);
    bits.put(origin, 24);
    std::uint32_t ranges = 0;
    for (unsigned range = 0; range < 16; ++range) {
      bool any = false;
      for (unsigned byte = 0; byte < 16; ++byte)
        any = any || used[range * 16 + byte];
      if (any || chance(20))
        ranges |= 0x8000u >> range;
    }
    bits.put(ranges, 16);
    for (unsigned range = 0; range < 16; ++range) {
      if ((ranges & (0x8000u >> range)) == 0)
        continue;
      std::uint32_t present = 0;
      for (unsigned byte = 0; byte < 16; ++byte) {
        if (used[range * 16 + byte])
          present |= 0x8000u >> byte;
      }
      bits.put(present, 16);
    }
    bits.put(groups, 3);
    bits.put(selector_count, 15);
    std::vector<unsigned> group_list(groups);
    for (unsigned g = 0; g < groups; ++g)
      group_list[g] = g;
    for (const auto selector : selectors) {
      const auto index =
          static_cast<unsigned>(std::ranges::find(group_list, selector) - group_list.begin());
      for (unsigned i = 0; i < index; ++i)
        bits.put(1, 1);
      bits.put(0, 1);
      std::rotate(group_list.begin(), group_list.begin() + index, group_list.begin() + index + 1);
    }
    for (const auto& table : lengths) {
      int current = static_cast<int>(chance(2) ? table[0] : 1 + random_() % 20);
      bits.put(static_cast<unsigned>(current), 5);
      for (const auto length : table) {
        // Steps towards the length, with a detour now and then, never outside 1 to 20.
        if (chance(10)) {
          const int detour = (current < 20 && (current == 1 || chance(2))) ? 1 : -1;
          bits.put(detour > 0 ? 0b10 : 0b11, 2);
          current += detour;
        }
        while (current != static_cast<int>(length)) {
          const bool up = current < static_cast<int>(length);
          bits.put(up ? 0b10 : 0b11, 2);
          current += up ? 1 : -1;
        }
        bits.put(0, 1);
      }
    }
    // The codes: canonical, shorter first, then by symbol.
    std::vector<std::vector<std::uint32_t>> codes(groups, std::vector<std::uint32_t>(alphabet));
    for (unsigned g = 0; g < groups; ++g) {
      std::uint32_t code = 0;
      for (unsigned length = 1; length <= 20; ++length) {
        for (unsigned s = 0; s < alphabet; ++s) {
          if (lengths[g][s] == length)
            codes[g][s] = code++;
        }
        code <<= 1;
      }
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      const unsigned g = selectors[i / 50];
      bits.put(codes[g][symbols[i]], lengths[g][symbols[i]]);
    }
  }

  // Lengths of 1 to 20 for `alphabet` symbols whose codes are a prefix code, complete or not.
  std::vector<unsigned> code_lengths(unsigned alphabet) {
    constexpr std::uint64_t kWhole = std::uint64_t{1} << 20;
    unsigned start = 1;
    while ((1u << start) < alphabet)
      ++start;
    std::vector<unsigned> lengths(alphabet, start);
    std::uint64_t used = alphabet * (kWhole >> start);
    for (unsigned tries = alphabet * 4; tries > 0; --tries) {
      const unsigned s = random_() % alphabet;
      const unsigned length = 1 + random_() % 20;
      const std::uint64_t now = used - (kWhole >> lengths[s]) + (kWhole >> length);
      if (now <= kWhole) {
        used = now;
        lengths[s] = length;
      }
    }
    if (chance(2)) {  // fill the code up: complete
      for (unsigned s = 0; s < alphabet; ++s) {
        while (lengths[s] > 1 && used + (kWhole >> lengths[s]) <= kWhole) {
          used += kWhole >> lengths[s];
          --lengths[s];
        }
      }
    }
    return lengths;
  }

  std::mt19937 random_;
};

}  // namespace launcher::testing
