#pragma once

#include <zip.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_reader.hpp"

namespace launcher::archive {

// Reusable memory of one extracting thread, so that entries do not allocate each time.
struct EntryBuffers {
  std::vector<unsigned char> chunk;
};

// Decompresses one supported entry of `archive` into a new or truncated file at `target`,
// checking its CRC-32 and size, and gives the file the entry's execute bits. The entry streams
// through `buffers`; it is never held whole in memory.
std::expected<void, std::string> write_entry(zip_t* archive, const EntryInfo& entry,
                                             const std::filesystem::path& target,
                                             EntryBuffers& buffers);

}  // namespace launcher::archive
