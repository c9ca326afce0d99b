/*
 * Gives Deflate data of known compressed size to zlib's streaming inflater.
 */
#include "archive/codecs/sized_deflate_decoder.hpp"

namespace launcher {

std::unique_ptr<StreamDecoder> make_sized_deflate_decoder(EntryBuffers& buffers) {
  return make_zlib_decoder(buffers);
}

}  // namespace launcher
