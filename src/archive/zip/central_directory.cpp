#include "archive/zip/central_directory.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "archive/zip/zip_records.hpp"
#include "core/text.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::uint16_t kUnicodeNameExtraId = 0x7075;
constexpr std::uint16_t kZip64Marker16 = 0xffff;

// True only when all `size` bytes were read. The state is cleared first because a stream left
// failed by an earlier short read would ignore the seek.
bool read_at(std::istream& file, std::uint64_t offset, void* buffer, std::size_t size) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  if (!file)
    return false;
  file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount()) == size;
}

std::unexpected<std::string> failure(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The fields of the end record that point at the central directory, as the ZIP64 end record
// gives them when there is one.
struct EndFields {
  std::uint64_t disk = 0;            // the number of the disk that holds the end record
  std::uint64_t directory_disk = 0;  // the one where the directory starts
  std::uint64_t disk_entries = 0;    // the directory's records on this disk
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

EndFields classic_fields(const unsigned char* end) {
  return {.disk = little_endian(end + 4, 2),
          .directory_disk = little_endian(end + 6, 2),
          .disk_entries = little_endian(end + 8, 2),
          .entries = little_endian(end + 10, 2),
          .size = little_endian(end + 12, 4),
          .offset = little_endian(end + 16, 4)};
}

// Whether a field of the end record that no count can fill holds the value that sends the reader
// to the ZIP64 end record. A count of 0xffff may also be just that: 65,535 records, which some
// writers leave in the end record alone.
bool marks_zip64(const EndFields& fields) {
  return fields.disk == kZip64Marker16 || fields.directory_disk == kZip64Marker16 ||
         fields.size == kZip64Marker || fields.offset == kZip64Marker;
}

// The ZIP64 end record that the locator before the end record at `end_offset` points at: its
// fields and where it starts. Nothing when no locator is there.
[[nodiscard]] std::expected<std::optional<std::pair<EndFields, std::uint64_t>>, std::string>
zip64_fields(std::istream& file, std::uint64_t end_offset) {
  std::array<unsigned char, kZip64LocatorSize> locator{};
  if (end_offset < kZip64LocatorSize ||
      !read_at(file, end_offset - kZip64LocatorSize, locator.data(), locator.size()) ||
      little_endian(locator.data(), 4) != kZip64LocatorSignature) {
    return std::nullopt;
  }
  const std::uint64_t record_offset = little_endian(locator.data() + 8, 8);
  std::array<unsigned char, kZip64EndSize> record{};
  if (record_offset > end_offset - kZip64LocatorSize ||
      !read_at(file, record_offset, record.data(), record.size()) ||
      little_endian(record.data(), 4) != kZip64EndSignature) {
    return failure(kInconsistentArchive);
  }
  const unsigned char* r = record.data();
  return std::pair{EndFields{.disk = little_endian(r + 16, 4),
                             .directory_disk = little_endian(r + 20, 4),
                             .disk_entries = little_endian(r + 24, 8),
                             .entries = little_endian(r + 32, 8),
                             .size = little_endian(r + 40, 8),
                             .offset = little_endian(r + 48, 8)},
                   record_offset};
}

// The directory that the end record at `end_offset` (whose bytes are `end`) points at. With a
// ZIP64 end record, every field comes from there, since it holds them all at their full width; a
// field at its all-ones value needs that record.
[[nodiscard]] std::expected<CentralDirectory, std::string> directory_of(std::istream& file,
                                                                        const unsigned char* end,
                                                                        std::uint64_t end_offset) {
  EndFields fields = classic_fields(end);
  std::uint64_t directory_end = end_offset;
  if (const auto zip64 = TRY(zip64_fields(file, end_offset))) {
    fields = zip64->first;
    directory_end = zip64->second;
  } else if (marks_zip64(fields)) {
    return failure(kMissingZip64Locator);
  }
  // A count of 0xffff that the directory does not bear out was meant for the ZIP64 end record.
  const bool count_marked = directory_end == end_offset && (fields.entries == kZip64Marker16 ||
                                                            fields.disk_entries == kZip64Marker16);
  const auto refused = [&](std::string_view text) {
    return failure(count_marked ? kMissingZip64Locator : text);
  };
  if (fields.disk != 0 || fields.directory_disk != 0)
    return failure("Cannot read zip archive: Multi-disk zip archives not supported");
  if (fields.disk_entries != fields.entries)
    return refused(kNotAZipArchive);
  const CentralDirectory directory{
      .offset = fields.offset, .count = fields.entries, .end = directory_end};
  // Every record takes its fixed part at least, within the directory, before the end record.
  if (directory.offset > directory.end || fields.size > directory.end - directory.offset ||
      directory.count > fields.size / kCentralSize) {
    return refused(kInconsistentArchive);
  }
  return directory;
}

// Fills the fields that the record marks as held in its ZIP64 extra field, in their fixed order,
// and takes the UTF-8 name of Info-ZIP's extra field. False for a malformed extra field.
bool apply_extra(const unsigned char* extra, std::size_t length, CentralRecord& record) {
  bool zip64_seen = false;
  bool zip64_complete = true;
  const bool well_formed = for_each_extra_field(
      extra, length, [&](std::uint16_t id, const unsigned char* field, std::size_t size) {
        // Only the first ZIP64 field counts; a repeated one is passed over.
        if (id == kZip64ExtraId && !zip64_seen) {
          zip64_seen = true;
          // The field stores only the marked values, back to back, so the order of this list
          // decides which is which: if only compressed_size and local_offset are marked, the first
          // eight bytes are compressed_size.
          zip64_complete = read_zip64_values(
              field, size, {&record.size, &record.compressed_size, &record.local_offset});
        } else if (id == kUnicodeNameExtraId && size >= 5 && field[0] == 1) {
          // The field holds a version byte, the CRC-32 of the raw name, then the UTF-8 name, so a
          // size of 9 leaves a 4-byte name. A mismatch means the raw name is no longer the one
          // this form was made from; the field is then ignored and the record still accepted.
          const auto name_crc = static_cast<std::uint32_t>(little_endian(field + 1, 4));
          const std::string_view name(reinterpret_cast<const char*>(field) + 5, size - 5);
          if (name_crc == libdeflate_crc32(0, record.raw_name.data(), record.raw_name.size()) &&
              is_valid_utf8(name)) {
            record.unicode_name.emplace(name);
          }
        }
      });
  if (!well_formed || !zip64_complete)
    return false;
  // A value marked as held in the ZIP64 field must be there.
  return zip64_seen || (record.size != kZip64Marker && record.compressed_size != kZip64Marker &&
                        record.local_offset != kZip64Marker);
}

// Reads the record that starts at the stream's position, `offset`, and says how long it was.
// Reading on from where the last record ended keeps the stream's buffer, which a seek would drop.
[[nodiscard]] std::expected<CentralRecord, std::string> read_record_here(std::istream& file,
                                                                         std::uint64_t offset,
                                                                         std::uint64_t end,
                                                                         std::uint64_t& length) {
  std::array<unsigned char, kCentralSize> header{};
  // Testing `end < offset` first keeps the difference from wrapping. `!file` catches a seek that
  // failed in the caller.
  if (end < offset || end - offset < kCentralSize || !file)
    return failure(kInconsistentArchive);
  file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  if (!file)
    return failure(kInconsistentArchive);
  if (little_endian(header.data(), 4) != kCentralSignature)
    return failure(kNotAZipArchive);
  CentralRecord record;
  record.record_offset = offset;
  record.made_by = static_cast<std::uint16_t>(little_endian(header.data() + 4, 2));
  record.flags = static_cast<std::uint16_t>(little_endian(header.data() + 8, 2));
  record.method = static_cast<std::uint16_t>(little_endian(header.data() + 10, 2));
  record.crc = static_cast<std::uint32_t>(little_endian(header.data() + 16, 4));
  record.compressed_size = little_endian(header.data() + 20, 4);
  record.size = little_endian(header.data() + 24, 4);
  record.external_attributes = static_cast<std::uint32_t>(little_endian(header.data() + 38, 4));
  record.local_offset = little_endian(header.data() + 42, 4);
  const auto name_length = static_cast<std::size_t>(little_endian(header.data() + 28, 2));
  const auto extra_length = static_cast<std::size_t>(little_endian(header.data() + 30, 2));
  const auto comment_length = static_cast<std::size_t>(little_endian(header.data() + 32, 2));
  // Three 16-bit lengths cannot overflow the sum. With 100 bytes left before `end`, 54 follow the
  // fixed part: a name of 40, an extra field of 10 and a comment of 5 make 55 and are refused.
  if (end - offset - kCentralSize < name_length + extra_length + comment_length)
    return failure(kInconsistentArchive);
  record.raw_name.resize(name_length);
  std::vector<unsigned char> extra(extra_length);
  // The name must be in place before apply_extra() runs, which computes its CRC-32. Skipping the
  // comment leaves the stream at the next record, where CentralRecords::next() goes on.
  file.read(record.raw_name.data(), static_cast<std::streamsize>(name_length));
  file.read(reinterpret_cast<char*>(extra.data()), static_cast<std::streamsize>(extra_length));
  file.ignore(static_cast<std::streamsize>(comment_length));
  if (!file || !apply_extra(extra.data(), extra_length, record))
    return failure(kInconsistentArchive);
  // A name flagged UTF-8 must be UTF-8.
  if ((record.flags & kUtf8NameFlag) != 0 && !is_valid_utf8(record.raw_name))
    return failure(kInconsistentArchive);
  // Set only on success; callers must not use it after a failure.
  length = kCentralSize + name_length + extra_length + comment_length;
  return record;
}
}  // namespace

std::expected<CentralDirectory, std::string> find_central_directory(std::istream& file,
                                                                    std::uint64_t size) {
  if (size < kEndRecordSize)
    return failure(kNotAZipArchive);
  // A comment is at most 65535 bytes long, so the end record starts within this tail.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(file, size - tail_size, tail.data(), tail.size()))
    return failure(kInconsistentArchive);
  // From the end backwards, the first end record whose comment fits in the file and whose
  // directory can be found; failing that, the first one's failure.
  std::optional<std::string> first_failure;
  // The index is signed so that the loop can end below zero. The size check at the top keeps its
  // first value from being negative.
  for (auto i = static_cast<std::int64_t>(tail_size - kEndRecordSize); i >= 0; --i) {
    const unsigned char* p = tail.data() + i;
    // A signature can also turn up by chance, say inside a comment. Bytes after the comment are
    // allowed, since its end may fall short of the file's end.
    if (little_endian(p, 4) != kEndSignature ||
        static_cast<std::uint64_t>(i) + kEndRecordSize + little_endian(p + 20, 2) > tail_size) {
      continue;
    }
    // Turns the index in the tail into a file offset: for 100000 bytes the tail starts at 34443,
    // so index 65535 is offset 99978. directory_of() moves the stream, which does not disturb the
    // scan, as the tail is in memory.
    auto directory = directory_of(file, p, size - tail_size + static_cast<std::uint64_t>(i));
    if (directory)
      return directory;
    if (!first_failure)
      first_failure = std::move(directory.error());
  }
  return failure(first_failure.value_or(std::string(kNotAZipArchive)));
}

std::expected<CentralRecord, std::string> read_central_record(std::istream& file,
                                                              std::uint64_t offset,
                                                              std::uint64_t end) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  std::uint64_t length = 0;
  return read_record_here(file, offset, end, length);
}

std::expected<std::optional<CentralRecord>, std::string> CentralRecords::next() {
  // An empty directory ends here without touching the stream.
  if (read_ == directory_.count)
    return std::nullopt;
  // The records follow each other: after the first, the stream is already where the next starts.
  if (read_ == 0) {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(next_offset_));
  }
  std::uint64_t length = 0;
  CentralRecord record = TRY(read_record_here(file_, next_offset_, directory_.end, length));
  next_offset_ += length;
  ++read_;
  return record;
}

}  // namespace launcher
