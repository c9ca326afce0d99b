// Our BZIP2 block decoder against libbz2 on one core, on the BZIP2 entries of an archive.
//
//   cmake --build build --target bzip2_decoder_bench &&
//     python3 bench/make_archives.py "$BENCH_WORK" bzip2.zip &&
//     build/bin/bzip2_decoder_bench "$BENCH_WORK/bzip2.zip" 9
//
// Every entry's compressed data is read into memory first; then each run decodes all of them once
// through each decoder, the two decoders alternating run by run so that a change in the machine's
// load falls on both. Prints each decoder's median time and the ratio ours / libbz2. Both decoders
// are reached the way the extraction reaches them, through their StreamDecoder, fed in the
// extraction's pieces of 1 MiB; the output's CRC-32 is taken, as the extraction does.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/codecs/decoded_bytes.hpp"
#include "archive/codecs/stream_decoder.hpp"
#include "archive/zip/zip_reader.hpp"

namespace {

using launcher::EntryBuffers;
using launcher::StreamDecoder;

constexpr std::uint16_t kBzip2 = 12;
constexpr std::size_t kPiece = std::size_t{1} << 20;

struct Entry {
  std::vector<unsigned char> data;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

std::vector<Entry> read_bzip2_entries(const char* zip_file) {
  auto archive = launcher::open_zip(zip_file);
  if (!archive) {
    std::fprintf(stderr, "%s\n", archive.error().c_str());
    std::exit(1);
  }
  std::vector<Entry> entries;
  auto visited = (*archive)->for_each_entry(
      [&](const launcher::EntryInfo& info) -> std::expected<void, std::string> {
        if (info.method != kBzip2)
          return {};
        Entry entry{.data = std::vector<unsigned char>(info.compressed_size),
                    .size = info.size,
                    .crc = info.crc};
        if (auto opened = (*archive)->open_data(info); !opened)
          return opened;
        if (!(*archive)->read_data(entry.data.data(), entry.data.size()))
          return std::unexpected("Cannot read entry " + info.name);
        entries.push_back(std::move(entry));
        return {};
      });
  if (!visited) {
    std::fprintf(stderr, "%s\n", visited.error().c_str());
    std::exit(1);
  }
  return entries;
}

using MakeDecoder = std::unique_ptr<StreamDecoder> (*)(const Entry&, EntryBuffers&);

std::unique_ptr<StreamDecoder> ours(const Entry& entry, EntryBuffers& buffers) {
  return launcher::make_stream_decoder(kBzip2, entry.data.size(), entry.size, 0, buffers);
}

std::unique_ptr<StreamDecoder> libbz2(const Entry& entry, EntryBuffers& buffers) {
  return launcher::make_whole_file_decoder(kBzip2, entry.data.size(), entry.size, buffers);
}

// Decodes every entry once; the seconds it took. Stops the program on a wrong result.
double decode_all(const std::vector<Entry>& entries, MakeDecoder make, EntryBuffers& buffers) {
  const auto start = std::chrono::steady_clock::now();
  for (const Entry& entry : entries) {
    const auto decoder = make(entry, buffers);
    launcher::DecodedBytes decoded(entry.size);
    const launcher::DecodedOutput output =
        [&](const unsigned char* data, std::size_t size) -> std::expected<void, std::string> {
      if (!decoded.take(data, size))
        return std::unexpected("too long");
      return {};
    };
    for (std::size_t at = 0; at < entry.data.size() && !decoder->ended(); at += kPiece) {
      const std::size_t size = std::min(kPiece, entry.data.size() - at);
      if (auto pushed = decoder->push({entry.data.data() + at, size}, output); !pushed) {
        std::fprintf(stderr, "%s decoding failed at %zu of %zu (entry of %zu bytes): %s\n",
                     make == ours ? "ours" : "libbz2", at, entry.data.size(),
                     static_cast<std::size_t>(entry.size), pushed.error().c_str());
        std::exit(1);
      }
    }
    if (decoded.count() != entry.size || decoded.crc() != entry.crc) {
      std::fprintf(stderr, "wrong output\n");
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ARCHIVE.zip [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const auto entries = read_bzip2_entries(argv[1]);
  std::uint64_t compressed = 0;
  std::uint64_t plain = 0;
  for (const Entry& entry : entries) {
    compressed += entry.data.size();
    plain += entry.size;
  }
  std::printf("%zu BZIP2 entries, %.1f MiB compressed, %.1f MiB decoded, %d runs each\n",
              entries.size(), compressed / 1048576.0, plain / 1048576.0, runs);

  EntryBuffers buffers;
  std::vector<double> ours_seconds;
  std::vector<double> libbz2_seconds;
  for (int run = 0; run < runs; ++run) {
    // Which one goes first alternates too.
    if (run % 2 == 0) {
      ours_seconds.push_back(decode_all(entries, ours, buffers));
      libbz2_seconds.push_back(decode_all(entries, libbz2, buffers));
    } else {
      libbz2_seconds.push_back(decode_all(entries, libbz2, buffers));
      ours_seconds.push_back(decode_all(entries, ours, buffers));
    }
  }
  const double ours_median = median(ours_seconds);
  const double libbz2_median = median(libbz2_seconds);
  std::printf("ours   %.3f s (median)\nlibbz2 %.3f s (median)\nours / libbz2 %.2f\n", ours_median,
              libbz2_median, ours_median / libbz2_median);
  return 0;
}
