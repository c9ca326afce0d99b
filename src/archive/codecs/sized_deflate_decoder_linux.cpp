#include <isa-l/igzip_lib.h>

#include "archive/codecs/chunked_output.hpp"
#include "archive/codecs/sized_deflate_decoder.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {

// ISA-L's inflater: about half the time of zlib's on the modules' data. It keeps input it cannot
// use yet in its own state, so every byte given counts as used.
class IsalDecoder final : public StreamDecoder {
 public:
  explicit IsalDecoder(EntryBuffers& buffers)
      : state_(std::make_unique<inflate_state>()), chunk_(room(buffers.chunk, kOutputChunk)) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;  // raw Deflate; the caller checks the CRC-32 itself
  }

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (ended_)
      return input.size();
    state_->next_in = const_cast<unsigned char*>(input.data());
    state_->avail_in = static_cast<std::uint32_t>(input.size());
    ended_ = TRY(decode_in_chunks(
        chunk_, output,
        [&](unsigned char* chunk, std::size_t size) -> std::expected<ChunkStep, std::string> {
          state_->next_out = chunk;
          state_->avail_out = static_cast<std::uint32_t>(size);
          if (isal_inflate(state_.get()) < 0)
            return damaged_data();
          return ChunkStep{.produced = size - state_->avail_out,
                           .ended = state_->block_state == ISAL_BLOCK_FINISH};
        }));
    return input.size();
  }
  bool ended() const override { return ended_; }

 private:
  std::unique_ptr<inflate_state> state_;
  unsigned char* chunk_ = nullptr;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_sized_deflate_decoder(EntryBuffers& buffers) {
  return std::make_unique<IsalDecoder>(buffers);
}

}  // namespace launcher
