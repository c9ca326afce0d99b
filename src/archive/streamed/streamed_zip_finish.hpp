#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/streamed/streamed_zip.hpp"
#include "archive/zip/zip_reader.hpp"

namespace launcher {

// What the stream of one archive showed, for its check against the central directory.
struct StreamSummary {
  const StreamedEntries& entries;
  std::optional<std::uint64_t> central_offset;     // where the stream met the central directory
  std::optional<std::uint64_t> rest_from_file_at;  // where streaming gave way to the file
  bool folds_case = false;  // whether the destination takes names differing in case for one
};

// The last steps of StreamedZip (see there). The check matches the central directory of the
// finished `zip_file` with the streamed entries, one record at a time; it needs nothing the
// decoding threads write, so it runs while they finish. Its outcome is the reason to fall back, or
// what is left to do once every streamed file is written: a few words for each entry left to the
// file or given execute bits, nothing for the others.
struct StreamedZipCheck {
  struct FromFile {
    std::uint64_t record_offset = 0;
    std::uint64_t index = 0;
  };
  std::optional<std::string> fall_back;
  ZipHandle archive;                                        // open for the entries left to the file
  std::vector<FromFile> from_file;                          // in central-directory order
  std::vector<std::pair<std::size_t, unsigned>> exec_bits;  // streamed entry, bits
};
StreamedZipCheck check_streamed_zip(const std::filesystem::path& zip_file,
                                    const StreamSummary& stream);

// Extracts into `folder` what was not streamed and gives the streamed files their execute bits.
[[nodiscard]] std::expected<StreamedZipResult, std::string> complete_streamed_zip(
    const std::filesystem::path& folder, const StreamedEntries& entries, StreamedZipCheck check);

}  // namespace launcher
