#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/codecs/entry_buffers.hpp"

namespace launcher {

// What every decoder answers for data that does not decode.
inline constexpr std::string_view kDamagedData = "damaged compressed data";

// A decoder's failure for data that does not decode.
inline std::unexpected<std::string> damaged_data() {
  return std::unexpected(std::string(kDamagedData));
}

// Takes the decompressed bytes of an entry, in order. An error stops the decoding.
using DecodedOutput =
    std::function<std::expected<void, std::string>(const unsigned char*, std::size_t)>;

// Decompresses one entry's data handed over in pieces of any size, as they arrive.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;

  // Decodes from the start of `input` and returns how many of its bytes were used: all of them,
  // unless the compressed stream ended inside `input` (then ended() is true and the rest belongs
  // to what follows the entry). The error names damaged data, or is the output's own error.
  [[nodiscard]] virtual std::expected<std::size_t, std::string> push(
      std::span<const unsigned char> input, const DecodedOutput& output) = 0;

  // Whether the compressed data marked its own end. Stored data never does: its size says.
  virtual bool ended() const = 0;
};

// The decoder for a ZIP compression method: 0 (Stored), 8 (Deflate, through zlib) or 12 (BZIP2);
// nothing for any other method. A Deflate entry whose sizes are known and both within
// `in_memory_cap` is gathered whole and decoded at once with libdeflate, which is about twice as
// fast; the gathered bytes are its memory, so the cap bounds it. BZIP2 data of known compressed
// size goes through our own block decoder (sized_bzip2_decoder.hpp), other BZIP2 data through
// libbz2, which finds the stream's end on its own. The decoder works in `buffers`,
// which outlive it and serve one entry after the other without new allocations.
std::unique_ptr<StreamDecoder> make_stream_decoder(std::uint16_t method,
                                                   std::optional<std::uint64_t> compressed_size,
                                                   std::optional<std::uint64_t> size,
                                                   std::uint64_t in_memory_cap,
                                                   EntryBuffers& buffers);

// The decoder for an entry of a complete archive, whose sizes its central record gives: as above,
// except that BZIP2 goes through libbz2: a stream that our block decoder took for damaged on the
// streamed path is read by the reference decoder here before the installation fails.
std::unique_ptr<StreamDecoder> make_whole_file_decoder(std::uint16_t method,
                                                       std::uint64_t compressed_size,
                                                       std::uint64_t size, EntryBuffers& buffers);

}  // namespace launcher
