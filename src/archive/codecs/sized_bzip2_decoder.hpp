#pragma once

#include <cstdint>
#include <memory>

#include "archive/codecs/stream_decoder.hpp"

namespace launcher {

// The streaming decoder for BZIP2 data whose compressed size is known: it takes about two thirds of
// libbz2's time on one core (bench/bzip2_decoder_bench.cpp measures it), from table lookups for
// the codes and from decoding two blocks at a time, whose chains it follows together so that
// waiting on memory for one overlaps the other's. It reads every block the format defines,
// randomised ones included. It holds back input until a whole block is surely there (or the data
// is complete), so it may take all it is given. Whatever it reports as damaged sends the archive
// to the whole-file path, whose BZIP2 goes through libbz2.
std::unique_ptr<StreamDecoder> make_sized_bzip2_decoder(std::uint64_t compressed_size,
                                                        EntryBuffers& buffers);

}  // namespace launcher
