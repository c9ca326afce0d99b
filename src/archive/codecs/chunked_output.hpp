#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "archive/codecs/entry_buffers.hpp"
#include "archive/codecs/stream_decoder.hpp"
#include "core/try.hpp"

namespace launcher {

// What one call of a streaming library's decoder did with the output room it was given.
struct ChunkStep {
  std::size_t produced = 0;  // bytes written into the chunk
  bool ended = false;        // the compressed data marked its end
};

// The push loop of a decoder over a streaming library (zlib, libbz2, ISA-L) that was just handed
// its input: `step(chunk, kOutputChunk)` decodes into the chunk and says what it did (or fails),
// and the chunk's bytes go on to `output`, until the data ends or the library leaves room in the
// chunk, which means it used all the input it could and holds no output back. Returns whether the
// data ended.
template <typename Step>
[[nodiscard]] std::expected<bool, std::string> decode_in_chunks(unsigned char* chunk,
                                                                const DecodedOutput& output,
                                                                Step&& step) {
  for (;;) {
    const ChunkStep done = TRY(step(chunk, kOutputChunk));
    if (done.produced > 0)
      TRY(output(chunk, done.produced));
    if (done.ended || done.produced < kOutputChunk)
      return done.ended;
  }
}

}  // namespace launcher
