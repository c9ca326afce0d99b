#pragma once

// Builds ZIP archives for tests with libzip's writer (any entry name, method and mode), and
// patches their bytes to make the faults libzip would refuse to write.

#include <zip.h>

#include "support/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace launcher::testing {

struct ZipEntrySpec {
  std::string name;  // a name ending with "/" is a folder entry
  std::string content;
  std::int32_t method = ZIP_CM_DEFLATE;
  unsigned unix_mode = 0644;
};

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
  int code = 0;
  // libzip takes file names as UTF-8 on every system.
  zip_t* archive = zip_open(reinterpret_cast<const char*>(path.u8string().c_str()),
                            ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr)
    throw std::runtime_error("zip_open failed");
  for (const auto& entry : entries) {
    zip_source_t* source =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0)
      throw std::runtime_error("zip_file_add failed: " + entry.name);
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    const unsigned type = folder ? 0040000u : 0100000u;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             folder ? ZIP_CM_STORE : entry.method, 1);  // fastest level
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (type | entry.unix_mode) << 16);
  }
  if (zip_close(archive) != 0)
    throw std::runtime_error("zip_close failed");
}

// Replaces every occurrence of `from` by `to` (same length) in the file's bytes.
inline void patch_bytes(const std::filesystem::path& path, const std::string& from,
                        const std::string& to) {
  auto bytes = read_file(path);
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
    bytes.replace(at, to.size(), to);
  }
  write_file(path, bytes);
}

// Overwrites a little-endian field of the entry named `name` in its local and central headers.
inline void patch_header_field(const std::filesystem::path& path, const std::string& name,
                               std::size_t local_offset, std::size_t central_offset,
                               std::uint32_t value, std::size_t width) {
  auto bytes = read_file(path);
  auto set = [&](std::size_t at) {
    for (std::size_t i = 0; i < width; ++i)
      bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\x03\x04") == 0 && bytes.compare(at + 30, name.size(), name) == 0) {
      set(at + local_offset);
    } else if (bytes.compare(at, 4, "PK\x01\x02") == 0 &&
               bytes.compare(at + 46, name.size(), name) == 0) {
      set(at + central_offset);
    }
  }
  write_file(path, bytes);
}

inline void patch_method(const std::filesystem::path& path, const std::string& name,
                         std::uint16_t method) {
  patch_header_field(path, name, 8, 10, method, 2);
}

inline void patch_crc(const std::filesystem::path& path, const std::string& name,
                      std::uint32_t crc) {
  patch_header_field(path, name, 14, 16, crc, 4);
}

// Bytes that deflate only a little, like the binaries of a real deployment.
inline std::string semi_random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((random() % 4 == 0) ? random() : 'a' + i % 7);
  }
  return bytes;
}

}  // namespace launcher::testing
