/*
 * Opens and lists ZIP archives through libzip, turning its error codes into text. read_entries()
 * joins two sources by index: what libzip reports for each entry, and a separate pass over the
 * same file that finds names containing a NUL. It therefore needs the path that the handle was
 * opened from. Reading stops at the first bad entry, and no partial list is returned.
 */
#include "archive/zip_reader.hpp"

#include <fmt/format.h>

#include "archive/raw_names.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {
// The message is copied into a std::string before zip_error_fini(), which may free the text it
// points to.
std::string libzip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}
}  // namespace

std::expected<ZipHandle, std::string> open_zip(const std::filesystem::path& zip_file) {
  std::error_code error;
  // Checked before libzip sees the file, because libzip can take an empty file for an archive
  // without entries. If the size cannot be read, zip_open() goes on to report the cause.
  if (std::filesystem::file_size(zip_file, error) == 0 && !error) {
    return std::unexpected(std::string("Cannot read zip archive: ") +
                           libzip_error_text(ZIP_ER_NOZIP));
  }
  int code = 0;
  zip_t* archive = zip_open(utf8_of(zip_file).c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    return std::unexpected(std::string("Cannot read zip archive: ") + libzip_error_text(code));
  }
  return ZipHandle(archive);
}

std::expected<std::vector<EntryInfo>, std::string> read_entries(
    zip_t* archive, const std::filesystem::path& zip_file) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  auto holds_nul = names_holding_nul(zip_file);
  if (!holds_nul)
    return std::unexpected(holds_nul.error());
  // The negative count is ruled out first, so the cast is exact. Unequal counts mean that the two
  // passes disagree about the directory, and the NUL flags would land on the wrong entries.
  if (count < 0 || holds_nul->size() != static_cast<std::size_t>(count)) {
    return std::unexpected(std::string("Damaged zip archive: central directory unreadable"));
  }

  std::vector<EntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // ZIP_FL_ENC_GUESS lets libzip detect the name's encoding and return it as UTF-8.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_GUESS, &stat) != 0 || stat.name == nullptr) {
      return std::unexpected(
          fmt::format("Damaged zip archive: entry {} unreadable: {}", i, zip_strerror(archive)));
    }
    EntryInfo entry;
    entry.index = index;
    // A C string ends at its first NUL, so a longer stored name arrives here shortened;
    // name_holds_nul records that.
    entry.name = stat.name;
    entry.name_holds_nul = (*holds_nul)[static_cast<std::size_t>(i)];
    entry.size = stat.size;
    entry.compressed_size = stat.comp_size;
    entry.crc = stat.crc;
    entry.method = stat.comp_method;
    entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Failing to get the attributes is no error: the entry just keeps no execute bits.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      entry.unix_exec_bits = (attributes >> 16) & 0111;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Encryption is tested first, so an encrypted entry with an unknown method is reported as
// encrypted.
std::expected<void, std::string> check_entry_supported(const EntryInfo& entry) {
  if (entry.encrypted) {
    return std::unexpected(fmt::format("Encrypted entry not supported: {}", entry.name));
  }
  switch (entry.method) {
    case ZIP_CM_STORE:
    case ZIP_CM_DEFLATE:
    case ZIP_CM_BZIP2:
      return {};
    default:
      return std::unexpected(
          fmt::format("Unsupported compression method {} in entry {}", entry.method, entry.name));
  }
}

}  // namespace launcher
