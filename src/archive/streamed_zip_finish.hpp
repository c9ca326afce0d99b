#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/streamed_zip.hpp"

namespace launcher {

// What the stream of one archive showed, for its check against the central directory.
struct StreamSummary {
  const std::vector<StreamedEntry>& entries;
  std::optional<std::uint64_t> central_offset;     // where the stream met the central directory
  std::optional<std::uint64_t> rest_from_file_at;  // where streaming gave way to the file
};

// The last step of StreamedZip (see there): matches the central directory of the finished
// `zip_file` with the streamed entries, extracts into `folder` what was not streamed and gives the
// streamed files their execute bits.
std::expected<StreamedZipResult, std::string> finish_streamed_zip(
    const std::filesystem::path& zip_file, const std::filesystem::path& folder,
    const StreamSummary& stream);

}  // namespace launcher
