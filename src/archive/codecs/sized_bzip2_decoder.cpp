#include "archive/codecs/sized_bzip2_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "archive/codecs/bzip2_block.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {

using bzip2::BitReader;
using bzip2::LinkedBlock;

constexpr std::size_t kBlocksAtOnce = 2;
constexpr std::size_t kStreamHeaderBytes = 4;  // "BZh" and the block size in 100,000s
// A marker and a stored CRC: what the end of the stream holds after its last block.
constexpr std::size_t kStreamTrailerBytes = 11;

class SizedBzip2Decoder final : public StreamDecoder {
 public:
  SizedBzip2Decoder(std::uint64_t compressed_size, EntryBuffers& buffers)
      : compressed_size_(compressed_size),
        pending_(buffers.compressed),
        links_(buffers.links),
        bytes_(buffers.plain),
        chunk_(buffers.chunk) {
    pending_.clear();
    room(chunk_, kOutputChunk);
  }

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (ended_)
      return input.size();
    keep(input);
    const bool complete = received_ >= compressed_size_;
    while (!ended_) {
      if (block_size_ == 0) {
        if (waiting() < kStreamHeaderBytes)
          break;
        TRY(read_stream_header());
        continue;
      }
      if (held_ == kBlocksAtOnce || (at_end_ && held_ > 0)) {
        TRY(send_blocks(output));
        continue;
      }
      if (at_end_) {
        if (combined_crc_ != stored_crc_)
          return damaged_data();
        ended_ = true;
        break;
      }
      // A block is read only once all of it is surely there, so that it is read in one go.
      if (!complete && waiting() < bzip2::kMaxBlockBytes + kStreamTrailerBytes)
        break;
      TRY(read_next());
    }
    if (complete && !ended_)
      return damaged_data();  // the data ends inside the stream
    return input.size();
  }

  bool ended() const override { return ended_; }

 private:
  // Appends input behind the bytes not yet read, dropping those read, and keeps the padding
  // the bit reader may load from.
  void keep(std::span<const unsigned char> input) {
    const std::size_t done = position_ >> 3;
    const std::size_t left = size_ - done;
    if (done > 0 && left > 0)
      std::memmove(pending_.data(), pending_.data() + done, left);
    position_ &= 7;
    size_ = left + input.size();
    if (pending_.size() < size_ + bzip2::kInputPadding)
      pending_.resize(size_ + bzip2::kInputPadding);
    if (!input.empty())
      std::memcpy(pending_.data() + left, input.data(), input.size());
    received_ += input.size();
  }

  std::size_t waiting() const { return size_ - (position_ >> 3); }

  [[nodiscard]] std::expected<void, std::string> read_stream_header() {
    const unsigned char* header = pending_.data() + (position_ >> 3);
    if (std::memcmp(header, "BZh", 3) != 0 || header[3] < '1' || header[3] > '9')
      return damaged_data();
    block_size_ = static_cast<std::size_t>(header[3] - '0') * 100'000;
    position_ += kStreamHeaderBytes * 8;
    if (links_.size() < kBlocksAtOnce * block_size_)
      links_.resize(kBlocksAtOnce * block_size_);
    if (bytes_.size() < kBlocksAtOnce * block_size_)
      bytes_.resize(kBlocksAtOnce * block_size_);
    return {};
  }

  // Reads the next block into the free slot, or the end of the stream.
  [[nodiscard]] std::expected<void, std::string> read_next() {
    BitReader bits(pending_.data(), size_, position_);
    switch (bzip2::read_marker(bits)) {
      case bzip2::Marker::block: {
        const auto slot = std::span(links_).subspan(held_ * block_size_, block_size_);
        blocks_[held_] = TRY(bzip2::read_block(bits, slot));
        ++held_;
        break;
      }
      case bzip2::Marker::end_of_stream:
        stored_crc_ = bits.take(32);
        at_end_ = true;
        break;
      case bzip2::Marker::other:
        return damaged_data();
    }
    if (bits.overran())
      return damaged_data();
    position_ = bits.position();
    return {};
  }

  // Puts the held blocks' bytes in order, undoes their runs and sends them on, checking each
  // block's CRC.
  [[nodiscard]] std::expected<void, std::string> send_blocks(const DecodedOutput& output) {
    std::array<unsigned char*, kBlocksAtOnce> bytes{};
    for (std::size_t k = 0; k < held_; ++k)
      bytes[k] = bytes_.data() + k * block_size_;
    bzip2::unlink_blocks(std::span(blocks_).first(held_), std::span(bytes).first(held_));
    for (std::size_t k = 0; k < held_; ++k) {
      if (blocks_[k].randomised)
        bzip2::derandomise(std::span(bytes[k], blocks_[k].links.size()));
      bzip2::RunExpander runs;
      std::uint32_t crc = 0;
      std::span<const unsigned char> left(bytes[k], blocks_[k].links.size());
      while (!left.empty()) {
        const auto step = runs.expand(left, std::span(chunk_).subspan(filled_));
        crc = bzip2::block_crc(crc, std::span(chunk_).subspan(filled_, step.written));
        filled_ += step.written;
        left = left.subspan(step.used);
        if (!left.empty())
          TRY(flush(output));
      }
      if (crc != blocks_[k].crc)
        return damaged_data();
      combined_crc_ = (combined_crc_ << 1 | combined_crc_ >> 31) ^ crc;
    }
    held_ = 0;
    return flush(output);
  }

  [[nodiscard]] std::expected<void, std::string> flush(const DecodedOutput& output) {
    if (filled_ == 0)
      return {};
    const std::size_t size = filled_;
    filled_ = 0;
    return output(chunk_.data(), size);
  }

  std::uint64_t compressed_size_;
  std::uint64_t received_ = 0;
  std::vector<unsigned char>& pending_;  // input not yet read, then the padding
  std::vector<std::uint32_t>& links_;
  std::vector<unsigned char>& bytes_;
  std::vector<unsigned char>& chunk_;
  std::size_t size_ = 0;        // bytes of input in pending_
  std::uint64_t position_ = 0;  // next bit to read in pending_
  std::size_t block_size_ = 0;  // the stream's largest block; 0 before the stream header
  std::array<LinkedBlock, kBlocksAtOnce> blocks_{};
  std::size_t held_ = 0;
  std::size_t filled_ = 0;  // bytes of chunk_ not yet sent
  std::uint32_t combined_crc_ = 0;
  std::uint32_t stored_crc_ = 0;
  bool at_end_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_sized_bzip2_decoder(std::uint64_t compressed_size,
                                                        EntryBuffers& buffers) {
  return std::make_unique<SizedBzip2Decoder>(compressed_size, buffers);
}

}  // namespace launcher
