#pragma once

#include <memory>

#include "archive/codecs/stream_decoder.hpp"

namespace launcher {

// The streaming decoder for Deflate data whose compressed size is known, so that it may take all
// the input it is given (bytes past the end of the compressed data are the entry's padding): the
// fastest streaming inflater the platform's build has (ISA-L on Linux, zlib elsewhere).
std::unique_ptr<StreamDecoder> make_sized_deflate_decoder(EntryBuffers& buffers);

// zlib's streaming inflater, which stops exactly at the end of the compressed data: for data
// whose end only the data itself marks.
std::unique_ptr<StreamDecoder> make_zlib_decoder(EntryBuffers& buffers);

}  // namespace launcher
