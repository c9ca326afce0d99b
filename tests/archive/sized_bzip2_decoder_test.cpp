#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/codecs/sized_bzip2_decoder.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip_fixture.hpp"

namespace launcher {
namespace {

using launcher::testing::bzip2_randomised;
using launcher::testing::letters_without_runs;
using launcher::testing::semi_random_bytes;

std::string bzip2_of(const std::string& plain, int level) {
  std::vector<char> out(plain.size() + plain.size() / 50 + 1024);
  auto size = static_cast<unsigned>(out.size());
  const int status = BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(plain.data()),
                                              static_cast<unsigned>(plain.size()), level, 0, 0);
  if (status != BZ_OK)
    throw std::runtime_error("libbz2 could not compress");
  return {out.data(), size};
}

struct Decoded {
  std::string output;
  std::string error;
  bool ended = false;
};

// Pushes `compressed` in pieces of `piece` bytes, as a download hands them over; the decoder
// knows the compressed size up front.
Decoded decode(const std::string& compressed, std::size_t piece, EntryBuffers& buffers) {
  Decoded result;
  auto decoder = make_sized_bzip2_decoder(compressed.size(), buffers);
  const DecodedOutput output = [&](const unsigned char* data,
                                   std::size_t size) -> std::expected<void, std::string> {
    result.output.append(reinterpret_cast<const char*>(data), size);
    return {};
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(compressed.data());
  for (std::size_t at = 0; at < compressed.size() || at == 0; at += piece) {
    const std::size_t size = std::min(piece, compressed.size() - at);
    auto pushed = decoder->push({bytes + at, size}, output);
    if (!pushed) {
      result.error = pushed.error();
      break;
    }
    if (compressed.empty())
      break;
  }
  result.ended = decoder->ended();
  return result;
}

Decoded decode(const std::string& compressed, std::size_t piece) {
  EntryBuffers buffers;
  return decode(compressed, piece, buffers);
}

constexpr std::string_view kSharpCompressZeros =
    "425a683931415926535938571ce58002c4c000e004001830013624866804d4a4f5029251b82a76892b6aa96c41b2"
    "ec2a5da9236144d85b5415b205f2917f8a46d156c81b0a4ad948d9221c3222bb28dab6296d21b53602ad82b682ab"
    "62893cad4557b244b6a1b05b106d446c952da05b1241cb4a076413622d9290daa48da045f8bb9229c28481c2b8e7"
    "28";

std::string bytes_of_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  return bytes;
}

std::string runs_of_bytes() {
  // Runs of every length around the four-byte step, a run longer than a count byte can say,
  // a run across a block boundary, and a block that ends in four equal bytes.
  std::string bytes;
  for (int length = 1; length < 300; ++length)
    bytes += std::string(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26));
  bytes += std::string(250'000, 'z');
  bytes += "endAAAA";
  return bytes;
}

std::string every_byte_value() {
  std::string bytes;
  for (int round = 0; round < 2000; ++round) {
    for (int value = 255; value >= 0; --value)
      bytes += static_cast<char>((value * (round + 1)) & 0xff);
  }
  return bytes;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes)
    byte = static_cast<char>(random());
  return bytes;
}

TEST(SizedBzip2Decoder, DecodesWhatLibbz2Wrote) {
  struct Case {
    std::string label;
    std::string plain;
    int level;
    std::size_t piece;
  };
  const std::vector<Case> cases = {
      {"empty", "", 9, 4096},
      {"one byte", "x", 9, 1},
      {"a block ending in four equal bytes", "abcdAAAA", 1, 3},
      {"four blocks, handed over whole", semi_random_bytes(370'000, 1), 1, 1 << 22},
      {"three blocks, in 1000-byte pieces", semi_random_bytes(270'000, 2), 1, 1000},
      {"runs of every length", runs_of_bytes(), 1, 65536},
      {"every byte value", every_byte_value(), 2, 100'000},
      // More than a block's worst case arrives before the end: blocks are read while data
      // still comes.
      {"random bytes, read as they arrive", random_bytes(3'500'000), 9, 100'000},
  };
  EntryBuffers buffers;  // one thread's memory, reused entry after entry
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto decoded = decode(bzip2_of(c.plain, c.level), c.piece, buffers);
    EXPECT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.ended);
    EXPECT_TRUE(decoded.output == c.plain);
  }
}

// Streams that libbz2's encoder does not write but its decoder reads, as ours must.
TEST(SizedBzip2Decoder, DecodesWhatOtherWritersWrote) {
  struct Case {
    std::string label;
    std::string compressed;
    std::string plain;
  };
  const std::vector<Case> cases = {
      {"a randomised block, as bzip2 0.9.0 wrote them", bzip2_randomised(letters_without_runs()),
       letters_without_runs()},
      // SharpCompress's BZIP2 entry of a MiB of zeros: one randomised block.
      {"a randomised block of SharpCompress", bytes_of_hex(kSharpCompressZeros),
       std::string(std::size_t{1} << 20, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      const auto decoded = decode(c.compressed, piece);
      EXPECT_EQ(decoded.error, "");
      EXPECT_TRUE(decoded.ended);
      EXPECT_TRUE(decoded.output == c.plain);
    }
  }
}

TEST(SizedBzip2Decoder, BytesAfterTheStreamAreLeftAlone) {
  const std::string plain = semi_random_bytes(150'000, 3);
  const auto decoded = decode(bzip2_of(plain, 1) + "padding of the entry", 1 << 20);
  EXPECT_EQ(decoded.error, "");
  EXPECT_TRUE(decoded.ended);
  EXPECT_TRUE(decoded.output == plain);
}

TEST(SizedBzip2Decoder, DamagedDataIsAnError) {
  const std::string plain = semi_random_bytes(250'000, 4);
  const std::string good = bzip2_of(plain, 1);
  const auto with_byte = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  const auto flipped = [&](std::size_t at) {
    return with_byte(at, static_cast<char>(good[at] ^ 0x10));
  };
  // The first block's stored CRC starts after the stream header and the block marker; the
  // stream's own CRC is the last four bytes but the padding bits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a bzip2 stream", "PK\x03\x04" + good.substr(4)},
      {"block size 0", with_byte(3, '0')},
      {"cut inside a block", good.substr(0, good.size() / 2)},
      {"cut before the end marker", good.substr(0, good.size() - 8)},
      {"a changed block CRC", flipped(10)},
      {"a changed byte in the codes", flipped(good.size() / 3)},
      {"a changed stream CRC", flipped(good.size() - 2)},
  };
  for (const auto& [label, compressed] : cases) {
    SCOPED_TRACE(label);
    const auto decoded = decode(compressed, 4096);
    EXPECT_EQ(decoded.error, "damaged compressed data");
    EXPECT_FALSE(decoded.ended);
  }
}

// Whatever the bytes, the decoder answers without reading or writing out of bounds (the
// sanitizer build runs this too).
TEST(SizedBzip2Decoder, ArbitraryChangesEndInAnAnswer) {
  const std::string good = bzip2_of(runs_of_bytes() + semi_random_bytes(60'000, 5), 1);
  std::mt19937 random(11);
  EntryBuffers buffers;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = 4 + random() % (bytes.size() - 4);
      bytes[at] = static_cast<char>(random());
    }
    if (random() % 4 == 0)
      bytes.resize(random() % bytes.size());
    const auto decoded = decode(bytes, 1 + random() % 20'000, buffers);
    EXPECT_TRUE(decoded.ended || !decoded.error.empty());
  }
}

}  // namespace
}  // namespace launcher
