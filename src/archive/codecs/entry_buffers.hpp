#pragma once

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace launcher {

struct LibdeflateFree {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};

// How many decoded bytes a streaming decoder hands on at a time.
inline constexpr std::size_t kOutputChunk = std::size_t{256} * 1024;

// Deflate entries whose compressed and decompressed sizes are both within this cap are decoded in
// memory with libdeflate (about twice as fast as streaming zlib); larger ones stream in chunks.
// It bounds the memory of one thread at twice the cap.
inline constexpr std::uint64_t kInMemoryEntryCap = std::uint64_t{4} * 1024 * 1024;

// Reusable memory of one extracting thread, so that entries do not allocate each time.
struct EntryBuffers {
  std::vector<unsigned char> input;  // raw data read from the archive
  std::vector<unsigned char> chunk;  // a streaming decoder's output, kOutputChunk bytes
  std::vector<unsigned char> compressed;
  std::vector<unsigned char> plain;
  std::vector<std::uint32_t> links;  // the bzip2 decoder's blocks
  std::unique_ptr<libdeflate_decompressor, LibdeflateFree> decompressor;
};

// Grows a buffer to at least `size` bytes and returns its start; it never shrinks, so that the
// next entry finds it ready.
inline unsigned char* room(std::vector<unsigned char>& buffer, std::size_t size) {
  if (buffer.size() < size)
    buffer.resize(size);
  return buffer.data();
}

}  // namespace launcher
