#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_reader.hpp"

namespace launcher {

struct LibdeflateFree {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};

// Reusable memory of one extracting thread, so that entries do not allocate each time.
struct EntryBuffers {
  std::vector<unsigned char> input;  // raw data read from the archive
  std::vector<unsigned char> chunk;
  std::vector<unsigned char> compressed;
  std::vector<unsigned char> plain;
  std::vector<std::uint32_t> links;  // the bzip2 decoder's blocks
  std::unique_ptr<libdeflate_decompressor, LibdeflateFree> decompressor;
};

// Deflate entries whose compressed and decompressed sizes are both within this cap are decoded in
// memory with libdeflate (about twice as fast as streaming zlib); larger ones stream in chunks.
// It bounds the memory of one thread at twice the cap.
inline constexpr std::uint64_t kInMemoryEntryCap = std::uint64_t{4} * 1024 * 1024;

// Decompresses one supported entry of `archive` into a new or truncated file at `target`,
// checking its CRC-32 and size, and gives the file the entry's execute bits. Entries above the
// in-memory cap stream through `buffers`; they are never held whole in memory. Data that decodes
// to more than the entry's size fails as damaged before a byte past that size is written.
[[nodiscard]] std::expected<void, std::string> write_entry(ZipArchive* archive,
                                                           const EntryInfo& entry,
                                                           const std::filesystem::path& target,
                                                           EntryBuffers& buffers);

}  // namespace launcher
