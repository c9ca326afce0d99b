#include "archive/zip/zip_reader.hpp"

#include <fmt/format.h>

#include <array>

#include "archive/zip/name_encoding.hpp"
#include "archive/zip/zip_records.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kBzip2 = 12;
constexpr unsigned kMadeOnUnix = 3;
}  // namespace

EntryInfo entry_info(const CentralRecord& record, std::uint64_t index) {
  EntryInfo entry;
  entry.index = index;
  entry.record_offset = record.record_offset;
  entry.local_offset = record.local_offset;
  entry.name = record.unicode_name
                   ? *record.unicode_name
                   : name_as_utf8(record.raw_name, (record.flags & kUtf8NameFlag) != 0);
  entry.raw_name = record.raw_name;
  entry.name_holds_nul = record.raw_name.find('\0') != std::string::npos;
  if (const auto nul = entry.name.find('\0'); nul != std::string::npos)
    entry.name.resize(nul);
  entry.size = record.size;
  entry.compressed_size = record.compressed_size;
  entry.crc = record.crc;
  entry.method = record.method;
  entry.encrypted = (record.flags & kEncryptedFlag) != 0;
  entry.sizes_after_data = (record.flags & kDescriptorFlag) != 0;
  if ((record.made_by >> 8) == kMadeOnUnix)
    entry.unix_exec_bits = (record.external_attributes >> 16) & 0111;
  return entry;
}

// The streams open from the member path_, which is declared before them, as the parameter has been
// moved from by then. A constructor cannot return an error, so open() and reopen() test both
// streams afterwards.
ZipArchive::ZipArchive(std::filesystem::path path, std::uint64_t size, CentralDirectory directory)
    : path_(std::move(path)),
      size_(size),
      directory_(directory),
      records_(path_, std::ios::binary),
      data_(path_, std::ios::binary) {}

std::expected<ZipHandle, std::string> ZipArchive::open(const std::filesystem::path& zip_file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(zip_file, error);
  std::ifstream file(zip_file, std::ios::binary);
  // A failed size query brings a system message; a stream that fails to open sets no error code,
  // hence the fixed text.
  if (error || !file) {
    return std::unexpected(fmt::format("Cannot read zip archive: {}",
                                       error ? error.message() : std::string("Can't open file")));
  }
  const auto directory = TRY(find_central_directory(file, size));
  ZipHandle archive(new ZipArchive(zip_file, size, directory));
  if (!archive->records_ || !archive->data_)
    return std::unexpected(std::string("Cannot read zip archive: Can't open file"));
  // The visit does nothing: parsing the records is the point, and the first unreadable one makes
  // open() fail.
  TRY(archive->for_each_entry(
      [](const EntryInfo&) -> std::expected<void, std::string> { return {}; }));
  return archive;
}

// Reuses the size and directory position found by open(), so the file must not have changed in
// between.
std::expected<ZipHandle, std::string> ZipArchive::reopen() const {
  ZipHandle archive(new ZipArchive(path_, size_, directory_));
  if (!archive->records_ || !archive->data_)
    return std::unexpected(std::string("Cannot read zip archive: Can't open file"));
  return archive;
}

std::expected<void, std::string> ZipArchive::for_each_entry(const EntryVisit& visit) {
  CentralRecords records(records_, directory_);
  for (;;) {
    // Taken before next() moves on, so that the index belongs to the record about to be read.
    const std::uint64_t index = records.read();
    const auto record = TRY(records.next());
    if (!record)
      return {};
    TRY(visit(entry_info(*record, index)));
  }
}

std::expected<EntryInfo, std::string> ZipArchive::entry_at(std::uint64_t record_offset,
                                                           std::uint64_t index) {
  return entry_info(TRY(read_central_record(data_, record_offset, directory_.end)), index);
}

std::expected<void, std::string> ZipArchive::open_data(const EntryInfo& entry) {
  std::array<unsigned char, kLocalSize> header{};
  // An earlier read that ran into the end of the file leaves the stream failed, and seekg() would
  // then do nothing.
  data_.clear();
  data_.seekg(static_cast<std::streamoff>(entry.local_offset));
  if (entry.local_offset > size_ || !read_data(header.data(), header.size()) ||
      little_endian(header.data(), 4) != kLocalSignature) {
    return std::unexpected(fmt::format("Cannot read entry {}: no local header at offset {}",
                                       entry.name, entry.local_offset));
  }
  // The name and extra lengths come from the local header, since they may differ from those in the
  // central record. With a local offset of 100, a 5-byte name and no extra field, the data starts
  // at 100 + 30 + 5 = 135.
  const std::uint64_t data_offset = entry.local_offset + kLocalSize +
                                    little_endian(header.data() + 26, 2) +
                                    little_endian(header.data() + 28, 2);
  // Subtracting instead of adding keeps a huge compressed size from wrapping around, and the first
  // test keeps the subtraction from going below zero. In a 1000-byte file with data at 135, up to
  // 865 bytes pass.
  if (data_offset > size_ || entry.compressed_size > size_ - data_offset) {
    return std::unexpected(
        fmt::format("Cannot read entry {}: the archive ends inside its data", entry.name));
  }
  data_.seekg(static_cast<std::streamoff>(data_offset));
  return {};
}

// Knows nothing of where the entry ends: the caller must ask for no more than compressed_size
// bytes in total.
bool ZipArchive::read_data(unsigned char* data, std::size_t size) {
  data_.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(data_.gcount()) == size;
}

std::expected<ZipHandle, std::string> open_zip(const std::filesystem::path& zip_file) {
  return ZipArchive::open(zip_file);
}

std::expected<std::vector<EntryInfo>, std::string> read_entries(ZipArchive& archive) {
  std::vector<EntryInfo> entries;
  TRY(archive.for_each_entry([&](const EntryInfo& entry) -> std::expected<void, std::string> {
    entries.push_back(entry);
    return {};
  }));
  return entries;
}

std::expected<void, std::string> check_entry_supported(const EntryInfo& entry) {
  if (entry.encrypted) {
    return std::unexpected(fmt::format("Encrypted entry not supported: {}", entry.name));
  }
  switch (entry.method) {
    case kStored:
    case kDeflate:
    case kBzip2:
      return {};
    default:
      return std::unexpected(
          fmt::format("Unsupported compression method {} in entry {}", entry.method, entry.name));
  }
}

}  // namespace launcher
