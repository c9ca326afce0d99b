#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/streamed_zip.hpp"
#include "archive/zip_reader.hpp"

namespace launcher {

// What the stream of one archive showed, for its check against the central directory.
struct StreamSummary {
  const std::vector<StreamedEntry>& entries;
  std::optional<std::uint64_t> central_offset;     // where the stream met the central directory
  std::optional<std::uint64_t> rest_from_file_at;  // where streaming gave way to the file
};

// The last steps of StreamedZip (see there). The check matches the central directory of the
// finished `zip_file` with the streamed entries; it needs nothing the decoding threads write, so it
// runs while they finish. Its outcome is the reason to fall back, or what is left to do once every
// streamed file is written.
struct StreamedZipCheck {
  std::optional<std::string> fall_back;
  ZipHandle archive;                   // open for the entries left to the file
  std::vector<EntryInfo> infos;        // its central directory, as the extraction reads it
  std::vector<std::size_t> from_file;  // indexes into `infos`
  std::vector<std::pair<std::string, unsigned>> exec_bits;  // streamed raw name, bits
};
StreamedZipCheck check_streamed_zip(const std::filesystem::path& zip_file,
                                    const StreamSummary& stream);

// Extracts into `folder` what was not streamed and gives the streamed files their execute bits.
std::expected<StreamedZipResult, std::string> complete_streamed_zip(
    const std::filesystem::path& folder, StreamedZipCheck check);

}  // namespace launcher
