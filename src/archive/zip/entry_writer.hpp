#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "archive/codecs/entry_buffers.hpp"
#include "archive/zip/zip_reader.hpp"

namespace launcher {

// Decompresses one supported entry of `archive` into a new or truncated file at `target`,
// checking its CRC-32 and size, and gives the file the entry's execute bits. Entries above the
// in-memory cap stream through `buffers`; they are never held whole in memory. Data that decodes
// to more than the entry's size fails as damaged before a byte past that size is written.
[[nodiscard]] std::expected<void, std::string> write_entry(ZipArchive* archive,
                                                           const EntryInfo& entry,
                                                           const std::filesystem::path& target,
                                                           EntryBuffers& buffers);

}  // namespace launcher
