#include <isa-l/igzip_lib.h>

#include "archive/sized_deflate_decoder.hpp"

namespace launcher {

namespace {

constexpr std::size_t kOutputChunk = std::size_t{256} * 1024;

// ISA-L's inflater: about half the time of zlib's on the modules' data. It keeps input it cannot
// use yet in its own state, so every byte given counts as used.
class IsalDecoder final : public StreamDecoder {
 public:
  explicit IsalDecoder(EntryBuffers& buffers) : state_(std::make_unique<inflate_state>()) {
    if (buffers.chunk.size() < kOutputChunk)
      buffers.chunk.resize(kOutputChunk);
    chunk_ = buffers.chunk.data();
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_DEFLATE;  // raw Deflate; the caller checks the CRC-32 itself
  }

  [[nodiscard]] std::expected<std::size_t, std::string> push(std::span<const unsigned char> input,
                                                             const DecodedOutput& output) override {
    if (ended_)
      return input.size();
    state_->next_in = const_cast<unsigned char*>(input.data());
    state_->avail_in = static_cast<std::uint32_t>(input.size());
    for (;;) {
      state_->next_out = chunk_;
      state_->avail_out = static_cast<std::uint32_t>(kOutputChunk);
      const int status = isal_inflate(state_.get());
      if (status < 0)
        return std::unexpected(std::string(kDamagedData));
      ended_ = state_->block_state == ISAL_BLOCK_FINISH;
      const std::size_t produced = kOutputChunk - state_->avail_out;
      if (produced > 0) {
        if (auto sent = output(chunk_, produced); !sent)
          return std::unexpected(sent.error());
      }
      // A full output chunk may mean more is waiting; otherwise the input is used up.
      if (ended_ || state_->avail_out != 0)
        break;
    }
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
