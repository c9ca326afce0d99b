#include "archive/streamed/streamed_zip_finish.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "archive/zip/entry_name.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip/file_name_key.hpp"
#include "archive/zip/folder_maker.hpp"
#include "archive/zip/zip_records.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace {
using Result = std::expected<void, std::string>;

StreamedZipCheck fall_back(std::string reason) {
  return {.fall_back = std::move(reason)};
}

bool same_data(const StreamedEntry& streamed, const EntryInfo& info) {
  return streamed.crc == info.crc && streamed.size == info.size &&
         streamed.compressed_size == info.compressed_size;
}

// Adds the execute bits for the classes that may read the file, as a file created with them gets.
[[nodiscard]] Result add_exec_bits(const std::filesystem::path& file, unsigned bits) {
  if (auto added = add_execute_bits(file, bits); !added)
    return std::unexpected(fmt::format("Cannot write file {}: {}", utf8_of(file), added.error()));
  return {};
}

[[nodiscard]] std::expected<EntryTarget, std::string> checked_target(const EntryInfo& entry) {
  if (entry.name_holds_nul)
    return std::unexpected(std::string(kInvalidFilePath));
  return check_entry_name(entry.name);
}

// The streamed entry whose local header is at `offset`; the stream met them in file order.
std::optional<std::size_t> streamed_at(const StreamedEntries& entries, std::uint64_t offset) {
  // The binary search relies on the entries being sorted by local_offset, which holds because they
  // are added in archive order. It lands on the first entry at or after the offset, hence the
  // equality test that follows.
  const auto found = std::ranges::lower_bound(entries, offset, {}, &StreamedEntry::local_offset);
  if (found == entries.end() || found->local_offset != offset)
    return std::nullopt;
  return static_cast<std::size_t>(found - entries.begin());
}

// Why the stream cannot vouch for the central record `info` of the streamed entry `streamed`, if
// it cannot: everything that the whole-file extraction reads from the record.
std::optional<std::string> disagreement(const StreamedEntries& entries,
                                        const StreamedEntry& streamed, const EntryInfo& info) {
  const auto raw_name = entries.raw_name(streamed);
  // Of an entry without data, the method decides nothing: writers name one or the other for
  // their folders and empty files, sometimes a different one in each header.
  const bool empty = streamed.compressed_size == 0 && streamed.size == 0 &&
                     info.compressed_size == 0 && info.size == 0;
  if (raw_name != info.raw_name || raw_name != info.name ||
      (streamed.method != info.method && !empty))
    return fmt::format("entry {} differs from its local header {}", info.name, raw_name);
  if (((streamed.flags & kEncryptedFlag) != 0) != info.encrypted)
    return fmt::format("the encryption flag of entry {} differs from its local header", info.name);
  if (!streamed.written || streamed.is_folder)
    return std::nullopt;
  if (!same_data(streamed, info))
    return fmt::format("the size or checksum of entry {} differs from its local data", info.name);
  if (auto supported = check_entry_supported(info); !supported)
    return std::move(supported.error());
  return std::nullopt;
}

// The name of the second file entry whose key hashes to `hash`: the visit stops there, handing
// the name out as its "failure".
std::string second_namesake(ZipArchive& archive, std::uint64_t hash, bool folds_case) {
  // Reads the directory a second time, so that the first pass can keep a hash per file instead of
  // its name. It runs once a repeated hash is known.
  int seen = 0;
  auto visited = archive.for_each_entry([&](const EntryInfo& info) -> Result {
    const auto target = checked_target(info);
    if (target && !target->is_folder && file_name_hash(target->relative, folds_case) == hash &&
        ++seen == 2) {
      return std::unexpected(info.name);
    }
    return {};
  });
  return visited ? std::string() : std::move(visited.error());
}
}  // namespace

StreamedZipCheck check_streamed_zip(const std::filesystem::path& zip_file,
                                    const StreamSummary& stream) {
  // Whatever the whole-file extraction would refuse or fail on, it reports itself after the
  // fallback, in its own words.
  auto archive = ZipArchive::open(zip_file);
  if (!archive)
    return fall_back(archive.error());
  const auto& directory = (*archive)->directory();
  // The stream may have given way to the file before reaching the central directory; there is then
  // no offset to compare.
  if (stream.central_offset && *stream.central_offset != directory.offset) {
    return fall_back(fmt::format("the central directory starts at {}, the stream met it at {}",
                                 directory.offset, *stream.central_offset));
  }

  const auto& entries = stream.entries;
  std::vector<bool> matched(entries.size(), false);
  // Holds hashes, not names, so two different names with the same hash also count as a repeat.
  // That costs a whole-file extraction but cannot let a real repeat through.
  std::vector<std::uint64_t> name_hashes;
  StreamedZipCheck check;
  std::optional<std::string> reason;
  auto visited = (*archive)->for_each_entry([&](const EntryInfo& info) -> Result {
    const auto target = checked_target(info);
    // A refused name just adds no hash at this point. If its entry is left to the file,
    // complete_streamed_zip meets the same refusal and returns it as an error.
    if (target && !target->is_folder)
      name_hashes.push_back(file_name_hash(target->relative, stream.folds_case));
    const auto found = streamed_at(entries, info.local_offset);
    if (!found) {
      // With streaming given up at offset 5000, a record at 5200 is expected to be unknown and
      // goes to the file, while an unknown one at 4000 means the stream and the directory
      // disagree.
      if (stream.rest_from_file_at && info.local_offset >= *stream.rest_from_file_at) {
        check.from_file.push_back({info.record_offset, info.index});
        return {};
      }
      reason = fmt::format("entry {} of the central directory was not in the stream", info.name);
      return std::unexpected(std::string());
    }
    // Marking entries as they are paired catches a second record for the same header here, and a
    // header without a record in the loop after the visit.
    if (matched[*found]) {
      reason = fmt::format("two central entries share the local header of {}", info.name);
      return std::unexpected(std::string());
    }
    matched[*found] = true;
    const auto& streamed = entries[*found];
    reason = disagreement(entries, streamed, info);
    if (reason)
      return std::unexpected(std::string());
    if (!streamed.written)
      check.from_file.push_back({info.record_offset, info.index});
    else if (!streamed.is_folder && info.unix_exec_bits != 0)
      check.exec_bits.emplace_back(*found, info.unix_exec_bits);
    return {};
  });
  // The visitor's own stops leave their text in reason and return an empty error just to end the
  // walk. Without a reason, the failure came from reading the directory itself.
  if (!visited)
    return fall_back(reason.value_or(visited.error()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!matched[i]) {
      return fall_back(
          fmt::format("entry {} is not in the central directory", entries.raw_name(entries[i])));
    }
  }
  // Which of two namesakes stays depends on the order of writing: not for the stream.
  std::ranges::sort(name_hashes);
  // Sorting puts equal hashes side by side: 7, 3, 7 becomes 3, 7, 7, and the neighbouring pair
  // gives 7 to look up.
  if (const auto twice = std::ranges::adjacent_find(name_hashes); twice != name_hashes.end()) {
    return fall_back(fmt::format("the name {} appears twice",
                                 second_namesake(**archive, *twice, stream.folds_case)));
  }

  // Moved last, because the namesake lookup above still reads through it. The record offsets in
  // from_file are resolved through this same handle later.
  check.archive = std::move(*archive);
  return check;
}

std::expected<StreamedZipResult, std::string> complete_streamed_zip(
    const std::filesystem::path& folder, const StreamedEntries& entries, StreamedZipCheck check) {
  if (check.fall_back) {
    return StreamedZipResult{.outcome = StreamedZipResult::Outcome::FallBack,
                             .reason = std::move(*check.fall_back)};
  }
  for (const auto& [position, bits] : check.exec_bits) {
    const auto target = TRY(check_entry_name(entries.raw_name(entries[position])));
    TRY(add_exec_bits(folder / path_from_utf8(target.relative), bits));
  }

  // What could not be streamed comes from the file, as the whole-file extraction writes it.
  FolderMaker folders(folder);
  EntryBuffers buffers;
  // Records are read again one by one from their offset, so the check need not hold their details
  // in memory. The first error ends the loop and is returned to the caller.
  for (const auto& [record_offset, index] : check.from_file) {
    const auto info = TRY(check.archive->entry_at(record_offset, index));
    const auto target = TRY(checked_target(info));
    if (target.is_folder) {
      TRY(folders.ensure(target.relative));
      continue;
    }
    // Support is tested before the parent folder is made, so an unsupported entry leaves nothing
    // on disk.
    TRY(check_entry_supported(info));
    TRY(folders.ensure(parent_of(target.relative)));
    TRY(write_entry(check.archive.get(), info, folder / path_from_utf8(target.relative), buffers));
  }
  return StreamedZipResult{};
}

}  // namespace launcher
