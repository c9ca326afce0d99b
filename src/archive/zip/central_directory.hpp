#pragma once

#include <cstdint>
#include <expected>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// The failure texts of an archive whose records cannot be read, in libzip's words, which the
// extraction used before it read the records itself.
inline constexpr std::string_view kNotAZipArchive = "Cannot read zip archive: Not a zip archive";
inline constexpr std::string_view kInconsistentArchive =
    "Cannot read zip archive: Zip archive inconsistent";
// An end record that sends the reader to a ZIP64 end record, without the locator that finds it.
inline constexpr std::string_view kMissingZip64Locator =
    "Cannot read zip archive: the ZIP64 end locator is missing";

// One record of an archive's central directory as stored: the raw name bytes and the fields with
// their ZIP64 values filled in.
struct CentralRecord {
  std::uint64_t record_offset = 0;  // where the record itself starts in the file
  std::string raw_name;
  std::uint64_t local_offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t made_by = 0;  // the system that wrote the entry in its high byte
  std::uint32_t external_attributes = 0;
  // Info-ZIP's UTF-8 form of the name (extra field 0x7075), when it is valid and was made from
  // this very raw name.
  std::optional<std::string> unicode_name;
};

// Where an archive's central directory is.
struct CentralDirectory {
  std::uint64_t offset = 0;  // where the first record starts
  std::uint64_t count = 0;   // how many records it holds
  std::uint64_t end = 0;     // where the records must have ended: the end record
};

// Finds the central directory of the archive in `file` (`size` bytes) from its end-of-central-
// directory record: the last one, ZIP64 records included, that points at a directory before it.
// A field of the end record at its all-ones value is read from the ZIP64 end record. The error is
// one of the texts above, or names a multi-disk archive.
[[nodiscard]] std::expected<CentralDirectory, std::string> find_central_directory(
    std::istream& file, std::uint64_t size);

// Reads the record at `offset`, which must end by `end`; the error is kNotAZipArchive where no
// record starts there, else kInconsistentArchive. The stream's position is then past the record.
[[nodiscard]] std::expected<CentralRecord, std::string> read_central_record(std::istream& file,
                                                                            std::uint64_t offset,
                                                                            std::uint64_t end);

// Reads a directory's records one after the other, holding only the last one read.
class CentralRecords {
 public:
  CentralRecords(std::istream& file, const CentralDirectory& directory)
      : file_(file), directory_(directory), next_offset_(directory.offset) {}

  // The next record, or nothing after the last.
  [[nodiscard]] std::expected<std::optional<CentralRecord>, std::string> next();
  // How many records were read.
  std::uint64_t read() const { return read_; }

 private:
  std::istream& file_;
  CentralDirectory directory_;
  std::uint64_t next_offset_;
  std::uint64_t read_ = 0;
};

}  // namespace launcher
