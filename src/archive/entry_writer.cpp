/*
 * Writes one zip entry to one file. write_entry picks one of three decoders by method and sizes;
 * the decoder pulls bytes through libzip and pushes decoded ones, in order, into an output
 * callback that creates the file on first use. When streaming, the CRC-32 is known only after the
 * last bytes have gone out, so a failed entry may already have a file, which write_entry then
 * removes. EntryBuffers keeps its memory between calls, so one set must serve one thread at a
 * time.
 */
#include "archive/entry_writer.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/utf8_path.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace {
constexpr std::size_t kChunkSize = 256 * 1024;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

using Result = std::expected<void, std::string>;
// Hands decompressed bytes on, in order.
using Output = std::function<Result(const unsigned char*, std::size_t)>;

// A checksum failure found by libzip gets the same text as one found here, so the message does not
// depend on which decoder ran.
std::string read_error(const EntryInfo& entry, zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_CRC) {
    return fmt::format("Checksum mismatch in entry {}", entry.name);
  }
  return fmt::format("Cannot read entry {}: {}", entry.name, zip_error_strerror(error));
}

std::string damaged(const EntryInfo& entry) {
  return fmt::format("Cannot read entry {}: damaged compressed data", entry.name);
}

std::string checksum_mismatch(const EntryInfo& entry) {
  return fmt::format("Checksum mismatch in entry {}", entry.name);
}

std::string write_error(const std::filesystem::path& target, const std::string& cause) {
  return fmt::format("Cannot write file {}: {}", utf8_of(target), cause);
}

std::expected<ZipFile, std::string> open_entry(zip_t* archive, const EntryInfo& entry,
                                               zip_flags_t flags) {
  ZipFile source(zip_fopen_index(archive, entry.index, flags));
  if (!source)
    return std::unexpected(read_error(entry, zip_get_error(archive)));
  return source;
}

// Reads up to `size` bytes of the entry's stream; 0 at its end.
std::expected<std::size_t, std::string> read_some(zip_file_t* source, const EntryInfo& entry,
                                                  unsigned char* data, std::size_t size) {
  const zip_int64_t got = zip_fread(source, data, size);
  if (got < 0)
    return std::unexpected(read_error(entry, zip_file_get_error(source)));
  return static_cast<std::size_t>(got);
}

// Small Deflate entries: the raw bytes read whole, decoded and checked in memory.
Result decode_in_memory(zip_t* archive, const EntryInfo& entry, EntryBuffers& buffers,
                        const Output& output) {
  // With ZIP_FL_COMPRESSED libzip hands out the raw bytes without decompressing them, so decoding
  // and the CRC-32 check are done below.
  auto source = open_entry(archive, entry, ZIP_FL_COMPRESSED);
  if (!source)
    return std::unexpected(source.error());
  buffers.compressed.resize(entry.compressed_size);
  std::size_t have = 0;
  // zip_fread may return less than asked for, hence the loop. A 0 before the announced size is
  // reached means data is missing, and would otherwise loop forever.
  while (have < buffers.compressed.size()) {
    auto got = read_some(source->get(), entry, buffers.compressed.data() + have,
                         buffers.compressed.size() - have);
    if (!got)
      return std::unexpected(got.error());
    if (*got == 0)
      return std::unexpected(damaged(entry));
    have += *got;
  }
  if (!buffers.decompressor)
    buffers.decompressor.reset(libdeflate_alloc_decompressor());
  if (!buffers.decompressor)
    return std::unexpected(std::string("Out of memory"));
  buffers.plain.resize(entry.size);
  std::size_t produced = 0;
  // Because `produced` is passed, libdeflate accepts output shorter than the buffer and only
  // reports its length, so the size is compared too. With an entry size of 100, data decoding to
  // 90 bytes fails that comparison, and data decoding to 110 fails in the call for lack of space.
  if (libdeflate_deflate_decompress(buffers.decompressor.get(), buffers.compressed.data(), have,
                                    buffers.plain.data(), buffers.plain.size(),
                                    &produced) != LIBDEFLATE_SUCCESS ||
      produced != entry.size) {
    return std::unexpected(damaged(entry));
  }
  if (libdeflate_crc32(0, buffers.plain.data(), produced) != entry.crc) {
    return std::unexpected(checksum_mismatch(entry));
  }
  // Output comes only after both checks, so a damaged small entry never creates or touches the
  // target.
  return output(buffers.plain.data(), produced);
}

// Stored and large Deflate entries: raw bytes in chunks, inflated with zlib, CRC-32 computed with
// libdeflate's (faster) routine as the bytes go by.
Result stream_raw(zip_t* archive, const EntryInfo& entry, EntryBuffers& buffers,
                  const Output& output) {
  auto source = open_entry(archive, entry, ZIP_FL_COMPRESSED);
  if (!source)
    return std::unexpected(source.error());
  buffers.compressed.resize(kChunkSize);
  buffers.chunk.resize(kChunkSize);
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  auto emit = [&](const unsigned char* data, std::size_t size) {
    produced += size;
    crc = libdeflate_crc32(crc, data, size);
    return output(data, size);
  };

  const bool stored = entry.method == ZIP_CM_STORE;
  z_stream stream{};
  // Negative window bits select raw Deflate, the form zip entries use, without zlib header or
  // trailer.
  if (!stored && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return std::unexpected(std::string("Out of memory"));
  }
  // A null pointer skips the deleter for stored entries, whose z_stream was never initialised;
  // otherwise inflateEnd runs on every return.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> inflater(stored ? nullptr : &stream,
                                                               inflateEnd);
  // Stored data carries no end marker, so it counts as ended from the start and the byte count
  // tells whether it is complete.
  bool ended = stored;
  for (;;) {
    auto got = read_some(source->get(), entry, buffers.compressed.data(), kChunkSize);
    if (!got)
      return std::unexpected(got.error());
    if (*got == 0)
      break;
    if (stored) {
      if (auto sent = emit(buffers.compressed.data(), *got); !sent)
        return sent;
      continue;
    }
    if (ended)
      break;  // padding after the end of the stream
    stream.next_in = buffers.compressed.data();
    stream.avail_in = static_cast<uInt>(*got);
    // A full output chunk can leave more output inside zlib after the input is used up, so the
    // loop goes on while avail_out is 0. If the output ends exactly on a full chunk, the extra
    // round yields Z_BUF_ERROR with no bytes and breaks off; that status is not damage.
    while (!ended && (stream.avail_in > 0 || stream.avail_out == 0)) {
      stream.next_out = buffers.chunk.data();
      stream.avail_out = static_cast<uInt>(kChunkSize);
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return std::unexpected(damaged(entry));
      }
      ended = status == Z_STREAM_END;
      const std::size_t size = kChunkSize - stream.avail_out;
      if (size > 0) {
        if (auto sent = emit(buffers.chunk.data(), size); !sent)
          return sent;
      } else if (status == Z_BUF_ERROR) {
        break;  // needs more input
      }
    }
  }
  // Input that runs out before the final Deflate block leaves `ended` false, so a cut-short stream
  // fails even when the byte count matches.
  if (!ended || produced != entry.size)
    return std::unexpected(damaged(entry));
  if (crc != entry.crc)
    return std::unexpected(checksum_mismatch(entry));
  return {};
}

// BZIP2 entries: libzip decompresses and checks the CRC-32 at the end of the stream.
Result stream_through_libzip(zip_t* archive, const EntryInfo& entry, EntryBuffers& buffers,
                             const Output& output) {
  // Without flags libzip decompresses; its CRC-32 mismatch arrives as a failed read, so only the
  // size is left to compare.
  auto source = open_entry(archive, entry, 0);
  if (!source)
    return std::unexpected(source.error());
  buffers.chunk.resize(kChunkSize);
  std::uint64_t produced = 0;
  for (;;) {
    auto got = read_some(source->get(), entry, buffers.chunk.data(), kChunkSize);
    if (!got)
      return std::unexpected(got.error());
    if (*got == 0)
      break;
    produced += *got;
    if (auto sent = output(buffers.chunk.data(), *got); !sent)
      return sent;
  }
  if (produced != entry.size)
    return std::unexpected(damaged(entry));
  return {};
}
}  // namespace

Result write_entry(zip_t* archive, const EntryInfo& entry, const std::filesystem::path& target,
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
  const Output output = [&](const unsigned char* data, std::size_t size) -> Result {
    if (auto opened = open_file(); !opened)
      return opened;
    if (auto written = file->write(data, size); !written) {
      return std::unexpected(write_error(target, written.error()));
    }
    return {};
  };

  Result copied;
  // Both sizes must fit the cap, since both buffers are held whole: 3 MiB packed and 5 MiB plain
  // goes to stream_raw.
  if (entry.method == ZIP_CM_DEFLATE && entry.size <= kInMemoryEntryCap &&
      entry.compressed_size <= kInMemoryEntryCap) {
    copied = decode_in_memory(archive, entry, buffers, output);
  } else if (entry.method == ZIP_CM_DEFLATE || entry.method == ZIP_CM_STORE) {
    copied = stream_raw(archive, entry, buffers, output);
  } else {
    copied = stream_through_libzip(archive, entry, buffers, output);
  }
  // An empty entry may have sent no bytes, so its file is created here.
  if (copied)
    copied = open_file();
  if (copied) {
    if (auto closed = file->close(); !closed)
      copied = std::unexpected(write_error(target, closed.error()));
  }
  // `file` is set only if this call opened the target, so a failed create removes nothing. The
  // removal's own error is dropped to keep the first cause.
  if (!copied && file) {
    // A damaged or cut-short file must not pass for the real one later.
    (void)file->close();
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
  }
  return copied;
}

}  // namespace launcher
