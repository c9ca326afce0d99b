#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/zip/zip_reader.hpp"

namespace launcher {

// A stretch of the archive's bytes, [first, end).
struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t size() const { return end - first; }
  bool operator==(const ByteSpan&) const = default;
};

// A file entry of the archive, with where its bytes lie and where a copy of it may already be.
struct PlannedFile {
  EntryInfo entry;
  std::string relative;  // its checked name, "/" between components
  // From its local header to the next entry's (or to the central directory): what fetching it
  // costs, and what it counts for in the download's progress when it is copied instead.
  ByteSpan span;
  // Files of installed deployments at the same relative path and of the same size, in the order
  // given: each is a copy of the entry only if its CRC-32 agrees, which is checked on the copy.
  std::vector<std::filesystem::path> copy_from;
};

struct InstallPlan {
  std::vector<std::string> folders;  // folder entries, relative
  std::vector<PlannedFile> files;    // in the order of their place in the archive
};

// Plans the installation of an archive from its central directory (`entries`, the directory
// starting at `directory_offset`) and the deployments already installed (`installed`, their
// folders): which files may be copied from the disk, and where each file's bytes lie for those
// that must be fetched. A file is a candidate in an installed deployment when that deployment
// holds a regular file (not a link) at the same relative path with the entry's size.
//
// The error says why the archive cannot be installed piece by piece and must come whole: a name
// the extraction refuses, an encrypted entry or an unknown method, two entries for one file
// (names equal, or equal but for case where `folds_case`), or entries whose places overlap, lie
// past the directory or leave no room for their data. The whole archive's extraction then gives
// its own answer to each of these.
[[nodiscard]] std::expected<InstallPlan, std::string> plan_install(
    std::vector<EntryInfo> entries, std::uint64_t directory_offset,
    std::span<const std::filesystem::path> installed, bool folds_case);

// The ranges to ask the server for so as to get `spans` (sorted by place, not overlapping):
// adjacent spans joined into one range as long as it stays within `largest` bytes (a single span
// larger than that is a range of its own), and cut at `have_from`, from where on the bytes are
// already in. Spans wholly past `have_from` need no range.
std::vector<ByteSpan> ranges_to_fetch(std::span<const ByteSpan> spans, std::uint64_t have_from,
                                      std::uint64_t largest);

}  // namespace launcher
