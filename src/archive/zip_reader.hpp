#pragma once

#include <zip.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace launcher {

// One entry of the central directory, as the extraction needs it.
struct EntryInfo {
  std::uint64_t index = 0;
  std::string name;  // as stored, UTF-8 (names not flagged UTF-8 are read as code page 437)
  bool name_holds_nul = false;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  unsigned unix_exec_bits = 0;  // 0111 mask, from entries made on Unix
};

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// Opens an archive for reading. An empty file is not an archive.
std::expected<ZipHandle, std::string> open_zip(const std::filesystem::path& zip_file);

// The archive's entries in central-directory order.
std::expected<std::vector<EntryInfo>, std::string> read_entries(
    zip_t* archive, const std::filesystem::path& zip_file);

// Fails unless the entry can be decompressed here: Stored, Deflate or BZIP2, not encrypted.
std::expected<void, std::string> check_entry_supported(const EntryInfo& entry);

}  // namespace launcher
