/*
 * Turns an archive's central directory into a plan of folders and files, and turns byte spans into
 * the ranges to download. Entries are first sorted by offset, because both the place check and
 * each file's span take an entry's end from the start of the one after it. A single failed check
 * ends the planning with an error, so no partial plan comes out. The range step keeps no state of
 * its own and relies on spans arriving in that same rising order.
 */
#include "archive/plan/install_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "archive/zip/entry_name.hpp"
#include "archive/zip/file_name_key.hpp"
#include "archive/zip/zip_records.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> copies_of(const EntryInfo& entry, const std::string& relative,
                                std::span<const fs::path> installed) {
  std::vector<fs::path> found;
  const fs::path relative_path = path_from_utf8(relative);
  for (const auto& folder : installed) {
    fs::path candidate = folder / relative_path;
    // Through the file tree's calls, which reach a deployment's deep paths on Windows too.
    const auto kind = entry_kind(candidate);
    // A candidate whose kind cannot be read is passed over like one that is no file: a missing
    // copy only means the entry has to be fetched.
    if (!kind || *kind != EntryKind::File)
      continue;
    const auto size = file_size_of(candidate);
    if (size && *size == entry.size)
      found.push_back(std::move(candidate));
  }
  return found;
}

// Every entry's place: strictly rising, each before the directory with room for its local
// header, its name and its data.
[[nodiscard]] std::expected<void, std::string> check_places(const std::vector<EntryInfo>& sorted,
                                                            std::uint64_t directory_offset) {
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const EntryInfo& entry = sorted[i];
    const std::uint64_t end = i + 1 < sorted.size() ? sorted[i + 1].local_offset : directory_offset;
    const std::uint64_t least = kLocalSize + entry.raw_name.size() + entry.compressed_size;
    // The first test also keeps the unsigned subtraction from wrapping. Two entries at the same
    // offset fail here, since the earlier one's end equals its start.
    if (end <= entry.local_offset || end - entry.local_offset < least) {
      return std::unexpected(fmt::format("entry {} has no room of its own at offset {}", entry.name,
                                         entry.local_offset));
    }
  }
  return {};
}

}  // namespace

std::expected<InstallPlan, std::string> plan_install(std::vector<EntryInfo> entries,
                                                     std::uint64_t directory_offset,
                                                     std::span<const fs::path> installed,
                                                     bool folds_case) {
  std::ranges::sort(entries, {}, &EntryInfo::local_offset);
  TRY(check_places(entries, directory_offset));
  InstallPlan plan;
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EntryInfo& entry = entries[i];
    if (entry.name_holds_nul)
      return std::unexpected(fmt::format("entry {} has a refused name", entry.name));
    auto target = check_entry_name(entry.name);
    if (!target)
      return std::unexpected(fmt::format("entry {} has a refused name", entry.name));
    // Folders leave the loop here, so neither the support check nor the duplicate check applies to
    // them.
    if (target->is_folder) {
      plan.folders.push_back(std::move(target->relative));
      continue;
    }
    TRY(check_entry_supported(entry));
    if (!names.insert(file_name_key(target->relative, folds_case)).second)
      return std::unexpected(fmt::format("two entries write the file {}", target->relative));
    const std::uint64_t end =
        i + 1 < entries.size() ? entries[i + 1].local_offset : directory_offset;
    const ByteSpan span{entry.local_offset, end};
    auto copy_from = copies_of(entry, target->relative, installed);
    // The entry is moved out last, after its offset and size have been read; later rounds look
    // only at entries further on.
    plan.files.push_back({.entry = std::move(entry),
                          .relative = std::move(target->relative),
                          .span = span,
                          .copy_from = std::move(copy_from)});
  }
  return plan;
}

std::vector<ByteSpan> ranges_to_fetch(std::span<const ByteSpan> spans, std::uint64_t have_from,
                                      std::uint64_t largest) {
  std::vector<ByteSpan> ranges;
  for (const ByteSpan& span : spans) {
    const ByteSpan wanted{span.first, std::min(span.end, have_from)};
    // With have_from 500, [400, 600) is cut to [400, 500), while [600, 700) becomes [600, 500) and
    // is dropped.
    if (wanted.first >= wanted.end)
      continue;
    // With largest 100, [0, 40) and [40, 90) join into [0, 90); [90, 120) would make 120 bytes, so
    // it starts a new range.
    if (!ranges.empty() && ranges.back().end == wanted.first &&
        wanted.end - ranges.back().first <= largest) {
      ranges.back().end = wanted.end;
    } else {
      ranges.push_back(wanted);
    }
  }
  return ranges;
}

}  // namespace launcher
