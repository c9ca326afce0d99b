/*
 * Picks a decoder from the ZIP method and the sizes known beforehand, and holds the decoders that
 * pass data through, stream it over zlib or libbz2, or gather an entry for libdeflate. Input
 * pieces are pushed in order, and the bytes decoded from them reach the output callback before
 * push() returns. The streaming ones share the push loop of decode_in_chunks and differ in the
 * library call it steps. They work in memory borrowed from the caller's EntryBuffers, so one set
 * of buffers serves one decoder at a time.
 */
#include "archive/codecs/stream_decoder.hpp"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/codecs/chunked_output.hpp"
#include "archive/codecs/sized_bzip2_decoder.hpp"
#include "archive/codecs/sized_deflate_decoder.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kBzip2 = 12;

class StoredDecoder final : public StreamDecoder {
 public:
  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    // Empty input never reaches the output, and the rest goes on from the caller's memory without
    // a copy.
    if (!input.empty())
      TRY(output(input.data(), input.size()));
    return input.size();
  }
  bool ended() const override { return false; }
};

class ZlibDecoder final : public StreamDecoder {
 public:
  explicit ZlibDecoder(EntryBuffers& buffers) : chunk_(room(buffers.chunk, kOutputChunk)) {
    // Negative window bits select raw Deflate, with no zlib header or checksum trailer, as ZIP
    // stores it. A constructor has no error to return, so a failure is kept in ready_ for push()
    // to report.
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
  }
  ~ZlibDecoder() override {
    if (ready_)
      inflateEnd(&stream_);
  }
  // zlib's internal state points back to the z_stream it was set up with, so a copy would not
  // work, and both copies would free the same state.
  ZlibDecoder(const ZlibDecoder&) = delete;
  ZlibDecoder& operator=(const ZlibDecoder&) = delete;

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (!ready_)
      return std::unexpected(std::string("Out of memory"));
    // Nothing counts as used after the end, because these bytes belong to whatever follows the
    // compressed data.
    if (ended_)
      return 0;
    // The cast only suits zlib's field type; inflate() reads the input and does not write to it.
    stream_.next_in = const_cast<unsigned char*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    ended_ = TRY(decode_in_chunks(
        chunk_, output,
        [&](unsigned char* chunk, std::size_t size) -> std::expected<ChunkStep, std::string> {
          stream_.next_out = chunk;
          stream_.avail_out = static_cast<uInt>(size);
          const int status = inflate(&stream_, Z_NO_FLUSH);
          // Z_BUF_ERROR only means that no progress was possible. If a piece decodes to exactly
          // 262144 bytes without ending the stream, the full chunk makes the loop call again; that
          // call has no input left, produces 0 bytes and so ends the loop normally.
          if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return damaged_data();
          return ChunkStep{.produced = size - stream_.avail_out, .ended = status == Z_STREAM_END};
        }));
    // What zlib left unread lies behind the end of the stream: of 1000 bytes with 30 left, 970
    // were used.
    return input.size() - stream_.avail_in;
  }
  bool ended() const override { return ended_; }

 private:
  z_stream stream_{};
  // Points into the vector in EntryBuffers, which must not be resized while this decoder lives.
  unsigned char* chunk_;
  bool ready_ = false;
  bool ended_ = false;
};

class Bzip2Decoder final : public StreamDecoder {
 public:
  explicit Bzip2Decoder(EntryBuffers& buffers) : chunk_(room(buffers.chunk, kOutputChunk)) {
    // The zeros ask for no diagnostic output and for the faster algorithm rather than the one that
    // saves memory.
    ready_ = BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ready_)
      BZ2_bzDecompressEnd(&stream_);
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (!ready_)
      return std::unexpected(std::string("Out of memory"));
    // libbz2 answers a call after BZ_STREAM_END with a sequence error, which would be taken for
    // damaged data.
    if (ended_)
      return 0;
    stream_.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(input.data()));
    stream_.avail_in = static_cast<unsigned>(input.size());
    ended_ = TRY(decode_in_chunks(
        chunk_, output,
        [&](unsigned char* chunk, std::size_t size) -> std::expected<ChunkStep, std::string> {
          stream_.next_out = reinterpret_cast<char*>(chunk);
          stream_.avail_out = static_cast<unsigned>(size);
          const int status = BZ2_bzDecompress(&stream_);
          // Unlike zlib, libbz2 returns BZ_OK when it merely runs out of input, so no further
          // status has to be let through.
          if (status != BZ_OK && status != BZ_STREAM_END)
            return damaged_data();
          return ChunkStep{.produced = size - stream_.avail_out, .ended = status == BZ_STREAM_END};
        }));
    return input.size() - stream_.avail_in;
  }
  bool ended() const override { return ended_; }

 private:
  bz_stream stream_{};
  unsigned char* chunk_;
  bool ready_ = false;
  bool ended_ = false;
};

// Gathers the whole compressed entry, then decodes it in one call.
class WholeDeflateDecoder final : public StreamDecoder {
 public:
  WholeDeflateDecoder(std::uint64_t compressed_size, std::uint64_t size, EntryBuffers& buffers)
      : buffers_(buffers),
        wanted_(static_cast<std::size_t>(compressed_size)),
        size_(static_cast<std::size_t>(size)) {
    // Reserved in full before the first piece, so push() can copy to any offset below wanted_
    // without growing the buffer.
    room(buffers_.compressed, wanted_);
  }

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (ended_)
      return 0;
    // have_ never passes wanted_, so the difference cannot wrap and the copy stays inside the
    // buffer. With 100 bytes wanted and 80 gathered, a piece of 50 gives 20 and the other 30 are
    // reported as unused.
    const std::size_t take = std::min(input.size(), wanted_ - have_);
    // Data given whole in one piece is decoded where it is; pieces are gathered first.
    const unsigned char* compressed = input.data();
    if (have_ > 0 || take < wanted_) {
      // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
      if (take > 0)
        std::memcpy(buffers_.compressed.data() + have_, input.data(), take);
      compressed = buffers_.compressed.data();
    }
    have_ += take;
    // Until the last compressed byte arrives there is neither output nor error, so an entry cut
    // short shows only in ended() staying false.
    if (have_ < wanted_)
      return take;
    // Allocated for the first entry that needs it and then kept in the buffers for later ones.
    if (!buffers_.decompressor)
      buffers_.decompressor.reset(libdeflate_alloc_decompressor());
    if (!buffers_.decompressor)
      return std::unexpected(std::string("Out of memory"));
    unsigned char* plain = room(buffers_.plain, size_);
    std::size_t produced = 0;
    // Because libdeflate is given somewhere to store the produced size, it reports success for
    // output shorter than the buffer, so the size is compared as well. Output longer than size_
    // already fails for lack of space.
    if (libdeflate_deflate_decompress(buffers_.decompressor.get(), compressed, have_, plain, size_,
                                      &produced) != LIBDEFLATE_SUCCESS ||
        produced != size_) {
      return damaged_data();
    }
    ended_ = true;
    if (produced > 0)
      TRY(output(plain, produced));
    return take;
  }
  bool ended() const override { return ended_; }

 private:
  EntryBuffers& buffers_;
  std::size_t wanted_ = 0;
  std::size_t have_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};
}  // namespace

std::unique_ptr<StreamDecoder> make_stream_decoder(std::uint16_t method,
                                                   std::optional<std::uint64_t> compressed_size,
                                                   std::optional<std::uint64_t> size,
                                                   std::uint64_t in_memory_cap,
                                                   EntryBuffers& buffers) {
  switch (method) {
    case kStored:
      return std::make_unique<StoredDecoder>();
    case kDeflate:
      // Both buffers are sized from these numbers, so both must be known. Under a cap of 4 MiB, an
      // entry of 1 MiB that decodes to 5 MiB is streamed; a cap of 0 streams everything except an
      // entry whose sizes are both 0.
      if (compressed_size && size && *compressed_size <= in_memory_cap && *size <= in_memory_cap)
        return std::make_unique<WholeDeflateDecoder>(*compressed_size, *size, buffers);
      if (compressed_size)
        return make_sized_deflate_decoder(buffers);
      // Without a compressed size the caller depends on push() telling exactly where the data
      // stopped.
      return make_zlib_decoder(buffers);
    case kBzip2:
      if (compressed_size)
        return make_sized_bzip2_decoder(*compressed_size, buffers);
      return std::make_unique<Bzip2Decoder>(buffers);
    default:
      return nullptr;
  }
}

std::unique_ptr<StreamDecoder> make_whole_file_decoder(std::uint16_t method,
                                                       std::uint64_t compressed_size,
                                                       std::uint64_t size, EntryBuffers& buffers) {
  // Caught before the call below, which would choose the block decoder because the compressed size
  // is known.
  if (method == kBzip2)
    return std::make_unique<Bzip2Decoder>(buffers);
  return make_stream_decoder(method, compressed_size, size, kInMemoryEntryCap, buffers);
}

// ZlibDecoder is visible only in this file, so other files, such as the Windows choice of Deflate
// decoder, get one through this function.
std::unique_ptr<StreamDecoder> make_zlib_decoder(EntryBuffers& buffers) {
  return std::make_unique<ZlibDecoder>(buffers);
}

}  // namespace launcher
