#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace launcher {

// The failure text of an entry name that is refused.
inline constexpr std::string_view kInvalidFilePath = "Invalid file path";

enum class Workers {
  // One thread, entries in the order of the central directory; each entry's name is checked when
  // its turn comes, and a failure keeps what earlier entries wrote.
  InOrder,
  // Every name, method and encryption flag is checked before anything is written; then the file
  // entries are shared between threads, largest first, each thread with its own archive handle.
  // Of entries that name one file (names that differ only in case, where the destination's file
  // system folds case) only the last is written.
  Parallel,
};

struct ExtractOptions {
  Workers workers = Workers::InOrder;
  unsigned parallel_threads = 2;
  // Parallel only: a stop requested here ends the extraction after the files being written, with
  // the error "The extraction was stopped".
  std::stop_token stop;
};

// Extracts the ZIP archive `zip_file` (ZIP64 included; entries Stored, Deflate or BZIP2, CRC-32
// checked) into `folder`, creating folders and missing parents as the entries need them. Entries
// stream to their files; nothing is removed from `folder`. Of the attributes stored in the archive
// only the Unix execute bits are applied, and only on platforms that have them.
// The error is a description for a person: "Invalid file path" for a refused name, otherwise a
// text naming the entry or file and the cause.
[[nodiscard]] std::expected<void, std::string> extract_zip(const std::filesystem::path& zip_file,
                                                           const std::filesystem::path& folder,
                                                           const ExtractOptions& options = {});

}  // namespace launcher
