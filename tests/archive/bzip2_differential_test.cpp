#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/bzip2_writer.hpp"
#include "archive/codecs/sized_bzip2_decoder.hpp"

namespace launcher {
namespace {

// Decodes with libbz2, up to `cap` bytes: nothing when it refuses the data.
std::optional<std::string> libbz2_decode(const std::string& compressed, std::size_t cap) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzDecompressInit failed");
  std::string out(cap + 1, '\0');
  stream.next_in = const_cast<char*>(compressed.data());
  stream.avail_in = static_cast<unsigned>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<unsigned>(out.size());
  int status = BZ_OK;
  while (status == BZ_OK && stream.avail_out > 0 && stream.avail_in > 0)
    status = BZ2_bzDecompress(&stream);
  const std::size_t size = out.size() - stream.avail_out;
  BZ2_bzDecompressEnd(&stream);
  if (status != BZ_STREAM_END || size > cap)
    return std::nullopt;
  out.resize(size);
  return out;
}

// Decodes with ours, fed in pieces of `piece` bytes: nothing when it refuses the data.
std::optional<std::string> our_decode(const std::string& compressed, std::size_t piece,
                                      EntryBuffers& buffers) {
  auto decoder = make_sized_bzip2_decoder(compressed.size(), buffers);
  std::string out;
  const DecodedOutput output = [&](const unsigned char* data,
                                   std::size_t size) -> std::expected<void, std::string> {
    out.append(reinterpret_cast<const char*>(data), size);
    return {};
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(compressed.data());
  for (std::size_t at = 0; at < compressed.size(); at += piece) {
    const std::size_t size = std::min(piece, compressed.size() - at);
    if (!decoder->push({bytes + at, size}, output))
      return std::nullopt;
  }
  if (!decoder->ended())
    return std::nullopt;
  return out;
}

// Data of the kinds that exercise the format's steps: runs of every length, few byte values,
// every byte value, text.
std::string plain_of_kind(std::mt19937& random, unsigned kind, std::size_t size) {
  std::string plain;
  while (plain.size() < size) {
    switch (kind) {
      case 0:  // runs of a few values
        plain.append(1 + random() % 300, static_cast<char>('a' + random() % 3));
        break;
      case 1:  // any byte value
        plain += static_cast<char>(random());
        break;
      case 2:  // words
        plain += (random() % 2 == 0 ? "deployment " : "launcher\n");
        break;
      default:  // mostly one value with others sprinkled
        plain += static_cast<char>(random() % 10 == 0 ? random() : 0);
        break;
    }
  }
  plain.resize(size);
  return plain;
}

unsigned rounds() {
  // A longer run for the note: LAUNCHER_BZIP2_FUZZ_ROUNDS=100000.
  if (const char* text = std::getenv("LAUNCHER_BZIP2_FUZZ_ROUNDS"))
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return 150;
}

// Streams of a writer that makes the format's other choices (bzip2_writer.hpp) decode in ours to
// what libbz2 decodes them to, and so do those streams with bytes changed: whatever libbz2 reads
// ours reads alike, and what it refuses ours refuses.
TEST(Bzip2Differential, OurDecoderAgreesWithLibbz2) {
  const unsigned base = 1000;
  EntryBuffers buffers;
  // Rounds that longer runs found differences in, kept: 5871 changes a code table's lengths into
  // ones that no prefix code has, which libbz2 decodes all the same.
  std::vector<unsigned> chosen = {5871};
  for (unsigned round = 0, count = rounds(); round < count; ++round)
    chosen.push_back(round);
  for (const unsigned round : chosen) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::mt19937 random(base + round);
    const unsigned level = 1 + random() % 9;
    const std::size_t size = random() % 8 == 0 ? random() % 4 : random() % 120'000;
    const std::string plain = plain_of_kind(random, random() % 4, size);
    const std::string stream = testing::RandomBzip2Writer(base + round).write(plain, level);
    // The writer's choices are the format's: libbz2 reads them.
    const auto reference = libbz2_decode(stream, plain.size());
    ASSERT_TRUE(reference.has_value()) << "libbz2 refuses the writer's stream";
    ASSERT_TRUE(*reference == plain);
    const std::size_t piece = 1 + random() % 70'000;
    const auto ours = our_decode(stream, piece, buffers);
    ASSERT_TRUE(ours.has_value()) << "ours refuses a stream that libbz2 reads";
    ASSERT_TRUE(*ours == plain);

    std::string changed = stream;
    for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes) {
      const std::size_t at = 4 + random() % (changed.size() - 4);
      changed[at] = static_cast<char>(changed[at] ^ (1 << (random() % 8)));
    }
    const auto changed_reference = libbz2_decode(changed, plain.size() + 1'000'000);
    const auto changed_ours = our_decode(changed, piece, buffers);
    ASSERT_EQ(changed_ours.has_value(), changed_reference.has_value());
    if (changed_ours) {
      ASSERT_TRUE(*changed_ours == *changed_reference);
    }
  }
}

}  // namespace
}  // namespace launcher
