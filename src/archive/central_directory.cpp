/*
 * Reads a zip archive's list of entries straight from the file's bytes. The end record is searched
 * for in the file's tail and gives the entry count and the directory's offset, which a ZIP64 end
 * record replaces when its locator is present. The records are then read one after another from
 * that offset, each completed from its ZIP64 extra field. A short read or a wrong signature in a
 * record fails the whole call, so a partial list is never returned.
 */
#include "archive/central_directory.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "archive/zip_records.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {
// The comment's length is a 16-bit field, which bounds how far from the end of the file the end
// record can start.
constexpr std::size_t kMaxComment = 0xffff;

// A short read counts as failure, even if some bytes arrived.
bool read(std::ifstream& file, void* buffer, std::size_t size) {
  file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount()) == size;
}

bool read_at(std::ifstream& file, std::uint64_t offset, void* buffer, std::size_t size) {
  // An earlier failed read leaves error flags set, and with them the seek would fail too.
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  return file && read(file, buffer, size);
}

const std::string kDamaged = "Damaged zip archive: central directory unreadable";

// Fills the fields that the record marks as held in its ZIP64 extra field, in their fixed order.
// A malformed extra field leaves them as they are: whoever compares them then sees the mismatch.
void apply_zip64_extra(const unsigned char* extra, std::size_t length, CentralRecord& record) {
  // Each field has a 4-byte header, id and size, followed by its data; the bounds are checked
  // before either is used.
  for (std::size_t at = 0; at + 4 <= length;) {
    const auto id = little_endian(extra + at, 2);
    const auto size = static_cast<std::size_t>(little_endian(extra + at + 2, 2));
    if (at + 4 + size > length)
      return;
    if (id == kZip64ExtraId) {
      const unsigned char* field = extra + at + 4;
      std::size_t used = 0;
      for (auto* value : {&record.size, &record.compressed_size, &record.local_offset}) {
        // Only marked values take up space in the extra field. If just the local offset is marked,
        // it is read from the first 8 bytes; if all three are, it is read from bytes 16 to 23.
        if (*value != kZip64Marker)
          continue;
        if (used + 8 > size)
          return;
        *value = little_endian(field + used, 8);
        used += 8;
      }
      return;
    }
    at += 4 + size;
  }
}
}  // namespace

std::expected<CentralDirectory, std::string> read_central_directory(
    const std::filesystem::path& zip_file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(zip_file, error);
  std::ifstream file(zip_file, std::ios::binary);
  if (error || !file)
    return std::unexpected("Cannot open zip archive " + utf8_of(zip_file));
  if (size < kEndRecordSize)
    return std::unexpected(kDamaged);

  // The end record is the last signature whose comment reaches exactly to the end of the file.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(file, size - tail_size, tail.data(), tail.size()))
    return std::unexpected(kDamaged);
  std::int64_t end_at = -1;
  // Goes backwards from the last place a whole record fits, so the first match is the last in the
  // file. In a 100-byte file without a comment, the tail is the whole file and the match is at 78,
  // as 78 + 22 + 0 = 100. Signature bytes that merely occur in a comment rarely pass this length
  // test.
  for (auto i = static_cast<std::int64_t>(tail_size - kEndRecordSize); i >= 0; --i) {
    const unsigned char* p = tail.data() + i;
    if (little_endian(p, 4) == kEndSignature &&
        i + kEndRecordSize + little_endian(p + 20, 2) == tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at < 0)
    return std::unexpected(kDamaged);
  const unsigned char* end = tail.data() + end_at;
  std::uint64_t entries = little_endian(end + 10, 2);
  CentralDirectory directory;
  directory.offset = little_endian(end + 16, 4);

  // The match is relative to the tail; the locator, which sits directly before the end record,
  // needs a position in the file.
  const std::uint64_t end_offset = size - tail_size + static_cast<std::uint64_t>(end_at);
  if (end_offset >= kZip64LocatorSize) {
    std::array<unsigned char, kZip64LocatorSize> locator{};
    // A missing locator is normal and keeps the 16-bit and 32-bit values; once one is found, an
    // unreadable ZIP64 record is an error.
    if (read_at(file, end_offset - kZip64LocatorSize, locator.data(), locator.size()) &&
        little_endian(locator.data(), 4) == kZip64LocatorSignature) {
      std::array<unsigned char, 56> record{};
      if (!read_at(file, little_endian(locator.data() + 8, 8), record.data(), record.size()) ||
          little_endian(record.data(), 4) != kZip64EndSignature) {
        return std::unexpected(kDamaged);
      }
      entries = little_endian(record.data() + 32, 8);
      directory.offset = little_endian(record.data() + 48, 8);
    }
  }

  // The locator read may have failed and left its flags set. From here on the file is read in
  // sequence, without further seeks.
  file.clear();
  file.seekg(static_cast<std::streamoff>(directory.offset));
  if (!file)
    return std::unexpected(kDamaged);
  // The count comes from the file, so the memory reserved up front is capped at 1,048,576 records;
  // the vector still grows if more are really there.
  directory.records.reserve(std::min<std::uint64_t>(entries, 1u << 20));
  std::vector<unsigned char> extra;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::array<unsigned char, kCentralSize> header{};
    if (!read(file, header.data(), header.size()) ||
        little_endian(header.data(), 4) != kCentralSignature) {
      return std::unexpected(kDamaged);
    }
    CentralRecord record;
    record.flags = static_cast<std::uint16_t>(little_endian(header.data() + 8, 2));
    record.method = static_cast<std::uint16_t>(little_endian(header.data() + 10, 2));
    record.crc = static_cast<std::uint32_t>(little_endian(header.data() + 16, 4));
    record.compressed_size = little_endian(header.data() + 20, 4);
    record.size = little_endian(header.data() + 24, 4);
    record.local_offset = little_endian(header.data() + 42, 4);
    const auto name_length = static_cast<std::size_t>(little_endian(header.data() + 28, 2));
    const auto extra_length = static_cast<std::size_t>(little_endian(header.data() + 30, 2));
    const auto comment_length = static_cast<std::streamoff>(little_endian(header.data() + 32, 2));
    record.raw_name.resize(name_length);
    extra.resize(extra_length);
    if (!read(file, record.raw_name.data(), name_length) ||
        !read(file, extra.data(), extra_length)) {
      return std::unexpected(kDamaged);
    }
    // Must follow the header fields above, since their marker values decide what is taken from the
    // extra field.
    apply_zip64_extra(extra.data(), extra_length, record);
    file.ignore(comment_length);  // reads on through the buffer, where a seek would drop it
    directory.records.push_back(std::move(record));
  }
  return directory;
}

}  // namespace launcher
