#include "archive/zip/entry_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "archive/codecs/decoded_bytes.hpp"
#include "archive/codecs/stream_decoder.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace {
// How much raw data is read at a time from the archive for an entry not decoded whole.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::uint16_t kStored = 0;

using Result = std::expected<void, std::string>;

std::string damaged(const EntryInfo& entry) {
  return fmt::format("Cannot read entry {}: {}", entry.name, kDamagedData);
}

std::string checksum_mismatch(const EntryInfo& entry) {
  return fmt::format("Checksum mismatch in entry {}", entry.name);
}

std::string write_error(const std::filesystem::path& target, const std::string& cause) {
  return fmt::format("Cannot write file {}: {}", utf8_of(target), cause);
}

// Reads the entry's raw data and decodes it into `output`, with its size, its end and its CRC-32
// checked. An entry decoded whole in memory is read in one piece and decoded where it lies.
[[nodiscard]] Result decode_entry(ZipArchive& archive, const EntryInfo& entry,
                                  EntryBuffers& buffers, const DecodedOutput& output) {
  TRY(check_entry_supported(entry));
  TRY(archive.open_data(entry));
  const auto decoder =
      make_whole_file_decoder(entry.method, entry.compressed_size, entry.size, buffers);
  DecodedBytes decoded(entry.size);
  const DecodedOutput counted = [&](const unsigned char* data, std::size_t size) -> Result {
    if (!decoded.take(data, size))
      return std::unexpected(damaged(entry));
    return output(data, size);
  };
  const std::uint64_t piece =
      entry.compressed_size <= kInMemoryEntryCap ? entry.compressed_size : std::uint64_t{kReadSize};
  if (buffers.input.size() < piece)
    buffers.input.resize(static_cast<std::size_t>(piece));
  for (std::uint64_t left = entry.compressed_size; left > 0 && !decoder->ended();) {
    const auto size = static_cast<std::size_t>(std::min(left, piece));
    if (!archive.read_data(buffers.input.data(), size))
      return std::unexpected(fmt::format("Cannot read entry {}: Read error", entry.name));
    left -= size;
    if (auto pushed = decoder->push({buffers.input.data(), size}, counted); !pushed) {
      // The decoder's own failure is damaged data; the output's comes with its own text.
      return std::unexpected(pushed.error() == kDamagedData ? damaged(entry) : pushed.error());
    }
  }
  // An entry of no data at all is empty, whatever method it names.
  const bool holds_data = entry.compressed_size != 0;
  if ((!decoder->ended() && entry.method != kStored && holds_data) || decoded.count() != entry.size)
    return std::unexpected(damaged(entry));
  if (decoded.crc() != entry.crc)
    return std::unexpected(checksum_mismatch(entry));
  return {};
}
}  // namespace

Result write_entry(ZipArchive* archive, const EntryInfo& entry, const std::filesystem::path& target,
                   EntryBuffers& buffers) {
  // The file is created with the first bytes (or at the end, for an empty entry), so that an
  // entry found damaged before any output leaves nothing behind.
  std::optional<OutputFile> file;
  auto open_file = [&]() -> Result {
    if (file)
      return {};
    auto created = OutputFile::create(target, entry.unix_exec_bits);
    if (!created)
      return std::unexpected(write_error(target, created.error()));
    file.emplace(std::move(*created));
    return {};
  };
  const DecodedOutput output = [&](const unsigned char* data, std::size_t size) -> Result {
    TRY(open_file());
    if (auto written = file->write(data, size); !written) {
      return std::unexpected(write_error(target, written.error()));
    }
    return {};
  };

  Result copied = decode_entry(*archive, entry, buffers, output);
  if (copied)
    copied = open_file();
  if (copied && file) {  // open_file() succeeded: the file is there
    file->start_write_back();
    if (auto closed = file->close(); !closed)
      copied = std::unexpected(write_error(target, closed.error()));
  }
  if (!copied && file) {
    // A damaged or cut-short file must not pass for the real one later.
    (void)file->close();
    (void)remove_entry(target);
  }
  return copied;
}

}  // namespace launcher
