#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

// One record of an archive's central directory as stored: the raw name bytes and the fields with
// their ZIP64 values filled in.
struct CentralRecord {
  std::string raw_name;
  std::uint64_t local_offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

struct CentralDirectory {
  std::uint64_t offset = 0;  // where the first record starts
  std::vector<CentralRecord> records;
};

// Reads the central directory of `zip_file` from its end-of-central-directory record (the last
// one whose comment reaches exactly to the end of the file; ZIP64 records included). libzip does
// not give out raw names nor local header offsets, which is why this reads the bytes itself.
std::expected<CentralDirectory, std::string> read_central_directory(
    const std::filesystem::path& zip_file);

}  // namespace launcher
