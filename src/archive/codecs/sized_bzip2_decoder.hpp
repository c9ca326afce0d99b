#pragma once

#include <cstdint>
#include <memory>

#include "archive/codecs/stream_decoder.hpp"

namespace launcher {

// The streaming decoder for BZIP2 data whose compressed size is known: it takes about two thirds of
// libbz2's time on one core (bench/bzip2_decoder_bench.cpp measures it), from table lookups for
// the codes and from decoding two blocks at a time, whose chains it follows together so that
// waiting on memory for one overlaps the other's. It
// holds back input until a whole block is surely there (or the data is complete), so it may take
// all it is given. Data it does not read (randomised blocks from bzip2 0.9) is reported as
// damaged, which sends the entry to the whole-file path and libbz2.
std::unique_ptr<StreamDecoder> make_sized_bzip2_decoder(std::uint64_t compressed_size,
                                                        EntryBuffers& buffers);

}  // namespace launcher
