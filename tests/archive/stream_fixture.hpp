#pragma once

// Feeds an archive file to the streamed extraction as a download would.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <memory>
#include <ranges>
#include <string>

#include "archive/streamed/streamed_zip.hpp"
#include "support/temp_folder.hpp"

namespace launcher::testing {

// Feeds the archive's bytes in pieces of `piece` bytes, then finishes with the file. `written`
// receives how many entries were written from the stream.
[[nodiscard]] inline std::expected<StreamedZipResult, std::string> stream_into(
    const std::filesystem::path& zip, const std::filesystem::path& dest, std::size_t piece,
    std::size_t* written = nullptr, unsigned threads = 0) {
  std::filesystem::create_directories(dest);
  const auto bytes = read_file(zip);
  // With decoding threads, they read the data of large entries from the file, which the reader
  // then passes over.
  auto source = threads > 0 ? std::make_shared<ArrivingFile>(zip, std::stop_token{}) : nullptr;
  if (source)
    source->complete(bytes.size());
  StreamedZip reader(dest, threads, source);
  for (std::size_t at = 0; at < bytes.size();) {
    const auto size = std::min(piece, bytes.size() - at);
    auto fed = reader.feed({reinterpret_cast<const unsigned char*>(bytes.data()) + at, size});
    if (!fed)
      return std::unexpected(fed.error());
    at += size;
    auto passed = reader.pass_over_data();
    if (!passed)
      return std::unexpected(passed.error());
    at += static_cast<std::size_t>(*passed);
  }
  EXPECT_EQ(reader.bytes_fed(), bytes.size());
  if (written) {
    *written = static_cast<std::size_t>(std::ranges::count_if(
        reader.entries(), [](const StreamedEntry& entry) { return entry.written; }));
  }
  return reader.finish(zip);
}

}  // namespace launcher::testing
