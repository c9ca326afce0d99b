#include "archive/entry_writer.hpp"

#include <fmt/format.h>

#include <memory>

#include "platform/output_file.hpp"

namespace launcher::archive {

namespace {
constexpr std::size_t kChunkSize = 256 * 1024;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string read_error(const EntryInfo& entry, zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_CRC) {
    return fmt::format("Checksum mismatch in entry {}", entry.name);
  }
  return fmt::format("Cannot read entry {}: {}", entry.name, zip_error_strerror(error));
}

std::string write_error(const std::filesystem::path& target, const std::string& cause) {
  return fmt::format("Cannot write file {}: {}", target.string(), cause);
}
}  // namespace

namespace {
std::expected<void, std::string> copy_entry(zip_file_t* source, const EntryInfo& entry,
                                            platform::OutputFile& file,
                                            const std::filesystem::path& target,
                                            EntryBuffers& buffers) {
  buffers.chunk.resize(kChunkSize);
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(source, buffers.chunk.data(), buffers.chunk.size());
    if (got < 0)
      return std::unexpected(read_error(entry, zip_file_get_error(source)));
    if (got == 0)
      break;
    if (auto ok = file.write(buffers.chunk.data(), static_cast<std::size_t>(got)); !ok) {
      return std::unexpected(write_error(target, ok.error()));
    }
    written += static_cast<std::uint64_t>(got);
  }
  if (written != entry.size) {
    return std::unexpected(fmt::format("Cannot read entry {}: size does not match", entry.name));
  }
  if (auto closed = file.close(); !closed)
    return std::unexpected(write_error(target, closed.error()));
  return {};
}
}  // namespace

namespace {
// Reads the entry's raw compressed bytes whole, decodes and checks them, then writes the file.
// Nothing is created when the entry turns out damaged.
std::expected<void, std::string> write_small_deflate(zip_t* archive, const EntryInfo& entry,
                                                     const std::filesystem::path& target,
                                                     EntryBuffers& buffers) {
  ZipFile source(zip_fopen_index(archive, entry.index, ZIP_FL_COMPRESSED));
  if (!source)
    return std::unexpected(read_error(entry, zip_get_error(archive)));
  buffers.compressed.resize(entry.compressed_size);
  std::uint64_t have = 0;
  while (have < entry.compressed_size) {
    const zip_int64_t got =
        zip_fread(source.get(), buffers.compressed.data() + have, entry.compressed_size - have);
    if (got < 0)
      return std::unexpected(read_error(entry, zip_file_get_error(source.get())));
    if (got == 0)
      break;
    have += static_cast<std::uint64_t>(got);
  }
  if (!buffers.decompressor)
    buffers.decompressor.reset(libdeflate_alloc_decompressor());
  if (!buffers.decompressor)
    return std::unexpected(std::string("Out of memory"));
  buffers.plain.resize(entry.size);
  std::size_t produced = 0;
  const auto decoded =
      libdeflate_deflate_decompress(buffers.decompressor.get(), buffers.compressed.data(), have,
                                    buffers.plain.data(), buffers.plain.size(), &produced);
  if (have != entry.compressed_size || decoded != LIBDEFLATE_SUCCESS || produced != entry.size) {
    return std::unexpected(
        fmt::format("Cannot read entry {}: damaged compressed data", entry.name));
  }
  if (libdeflate_crc32(0, buffers.plain.data(), produced) != entry.crc) {
    return std::unexpected(fmt::format("Checksum mismatch in entry {}", entry.name));
  }
  auto file = platform::OutputFile::create(target, entry.unix_exec_bits);
  if (!file)
    return std::unexpected(write_error(target, file.error()));
  auto written = file->write(buffers.plain.data(), produced);
  if (written)
    written = file->close();
  if (!written) {
    (void)file->close();
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    return std::unexpected(write_error(target, written.error()));
  }
  return {};
}
}  // namespace

std::expected<void, std::string> write_entry(zip_t* archive, const EntryInfo& entry,
                                             const std::filesystem::path& target,
                                             EntryBuffers& buffers) {
  if (entry.method == ZIP_CM_DEFLATE && entry.size <= kInMemoryEntryCap &&
      entry.compressed_size <= kInMemoryEntryCap) {
    return write_small_deflate(archive, entry, target, buffers);
  }
  ZipFile source(zip_fopen_index(archive, entry.index, 0));
  if (!source)
    return std::unexpected(read_error(entry, zip_get_error(archive)));
  auto file = platform::OutputFile::create(target, entry.unix_exec_bits);
  if (!file)
    return std::unexpected(write_error(target, file.error()));
  auto copied = copy_entry(source.get(), entry, *file, target, buffers);
  if (!copied) {
    // A damaged or cut-short file must not pass for the real one later.
    (void)file->close();
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
  }
  return copied;
}

}  // namespace launcher::archive
