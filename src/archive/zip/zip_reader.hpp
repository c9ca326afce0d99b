#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip/central_directory.hpp"

namespace launcher {

// One entry of the central directory, as the extraction needs it.
struct EntryInfo {
  std::uint64_t index = 0;          // its place in the central directory
  std::uint64_t record_offset = 0;  // where its central record starts
  std::uint64_t local_offset = 0;   // where its local header starts
  // UTF-8: as stored when flagged so or when it reads as UTF-8, else read as code page 437 (as
  // libzip gives names); up to a NUL, if it holds one.
  std::string name;
  std::string raw_name;  // as stored
  bool name_holds_nul = false;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  bool sizes_after_data = false;  // its local header leaves them to a data descriptor
  unsigned unix_exec_bits = 0;    // 0111 mask, from entries made on Unix
};

// The entry that a central record describes, `index`-th in its directory.
EntryInfo entry_info(const CentralRecord& record, std::uint64_t index);

// An archive open for reading: a handle on its file and where its central directory is. It holds
// nothing per entry, so that its memory does not grow with the archive: the entries are read one
// at a time, each when it is wanted. One thread reads through a handle at a time; another thread
// takes one of its own (reopen()).
class ZipArchive {
 public:
  // Opens an archive and reads through its central directory once, so that one whose records are
  // damaged is refused before anything is written. An empty file is not an archive.
  [[nodiscard]] static std::expected<std::unique_ptr<ZipArchive>, std::string> open(
      const std::filesystem::path& zip_file);
  // The same archive through a handle of its own.
  [[nodiscard]] std::expected<std::unique_ptr<ZipArchive>, std::string> reopen() const;

  const std::filesystem::path& path() const { return path_; }
  const CentralDirectory& directory() const { return directory_; }

  using EntryVisit = std::function<std::expected<void, std::string>(const EntryInfo&)>;
  // Visits the entries in central-directory order until a visit fails, with that failure.
  [[nodiscard]] std::expected<void, std::string> for_each_entry(const EntryVisit& visit);
  // The entry whose record for_each_entry() found at `record_offset`, read through the data's
  // stream.
  [[nodiscard]] std::expected<EntryInfo, std::string> entry_at(std::uint64_t record_offset,
                                                               std::uint64_t index);

  // Finds the entry's data behind its local header; read_data() then reads it from its start on.
  // The error names the entry.
  [[nodiscard]] std::expected<void, std::string> open_data(const EntryInfo& entry);
  // The next `size` bytes of the data; false when the file cannot give them.
  bool read_data(unsigned char* data, std::size_t size);

 private:
  ZipArchive(std::filesystem::path path, std::uint64_t size, CentralDirectory directory);

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  CentralDirectory directory_;
  // The records are read through one stream and everything else through another, so that an
  // entry can be written while for_each_entry() goes on through the records.
  std::ifstream records_;
  std::ifstream data_;
};
using ZipHandle = std::unique_ptr<ZipArchive>;

// Opens an archive for reading (ZipArchive::open).
[[nodiscard]] std::expected<ZipHandle, std::string> open_zip(const std::filesystem::path& zip_file);

// The archive's entries in central-directory order, all at once: for archives known to be small.
[[nodiscard]] std::expected<std::vector<EntryInfo>, std::string> read_entries(ZipArchive& archive);

// Fails unless the entry can be decompressed here: Stored, Deflate or BZIP2, not encrypted.
[[nodiscard]] std::expected<void, std::string> check_entry_supported(const EntryInfo& entry);

}  // namespace launcher
