/*
 * Compares the central directory of a finished ZIP with what was streamed from it, then completes
 * the installation. check_streamed_zip loads all the records up front, looks up their streamed
 * entries by local header offset and stops at the first disagreement with a reason. Otherwise it
 * hands over the open archive, the entry details, and the lists of entries to extract and execute
 * bits to set. complete_streamed_zip works through these lists, or returns the reason as a
 * FallBack result.
 */
#include "archive/streamed_zip_finish.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "archive/central_directory.hpp"
#include "archive/entry_name.hpp"
#include "archive/entry_writer.hpp"
#include "archive/extract_zip.hpp"
#include "archive/folder_maker.hpp"
#include "archive/zip_reader.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {
StreamedZipCheck fall_back(std::string reason) {
  return {.fall_back = std::move(reason)};
}

bool same_data(const StreamedEntry& streamed, const CentralRecord& record) {
  return streamed.crc == record.crc && streamed.size == record.size &&
         streamed.compressed_size == record.compressed_size;
}

// Adds the execute bits for the classes that may read the file, as a file created with them gets.
std::expected<void, std::string> add_exec_bits(const std::filesystem::path& file, unsigned bits) {
  namespace fs = std::filesystem;
  // The shift by two turns a class's read bit into its execute bit. For bits 0755 and a file of
  // mode 0600, the read bits 0400 become 0100, so the owner alone gains execution and the mode
  // becomes 0700.
  std::error_code error;
  const auto current = fs::status(file, error).permissions();
  if (error)
    return std::unexpected(fmt::format("Cannot write file {}: {}", utf8_of(file), error.message()));
  const auto readable = static_cast<unsigned>(
      current & (fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read));
  const auto added = static_cast<fs::perms>(bits & 0111 & (readable >> 2));
  if (added == fs::perms::none)
    return {};
  fs::permissions(file, added, fs::perm_options::add, error);
  if (error)
    return std::unexpected(fmt::format("Cannot write file {}: {}", utf8_of(file), error.message()));
  return {};
}

// Gives the place an entry may be written to, or the refusal. A name holding a NUL is turned down
// by its flag before the name rules are asked.
std::expected<EntryTarget, std::string> checked_target(const EntryInfo& entry) {
  if (entry.name_holds_nul)
    return std::unexpected(std::string(kInvalidFilePath));
  return check_entry_name(entry.name);
}
}  // namespace

StreamedZipCheck check_streamed_zip(const std::filesystem::path& zip_file,
                                    const StreamSummary& stream) {
  // Whatever the whole-file extraction would refuse or fail on, it reports itself after the
  // fallback, in its own words.
  auto directory = read_central_directory(zip_file);
  if (!directory)
    return fall_back(directory.error());
  if (stream.central_offset && *stream.central_offset != directory->offset) {
    return fall_back(fmt::format("the central directory starts at {}, the stream met it at {}",
                                 directory->offset, *stream.central_offset));
  }
  auto archive = open_zip(zip_file);
  if (!archive)
    return fall_back(archive.error());
  auto infos = read_entries(archive->get(), zip_file);
  if (!infos)
    return fall_back(infos.error());
  const auto& records = directory->records;
  // Records and infos come from two separate reads and are paired by index below, so their counts
  // must agree before either is indexed with the other's position.
  if (infos->size() != records.size())
    return fall_back("the central directory reads differently twice");

  // emplace keeps the first entry for an offset. Should two streamed entries share one, the second
  // can never be matched and the final loop falls back on it.
  std::unordered_map<std::uint64_t, std::size_t> streamed_at;
  for (std::size_t i = 0; i < stream.entries.size(); ++i)
    streamed_at.emplace(stream.entries[i].local_offset, i);
  std::vector<bool> matched(stream.entries.size(), false);
  StreamedZipCheck check;
  std::unordered_set<std::string> file_names;

  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    const auto& info = (*infos)[i];
    auto target = checked_target(info);
    // Done before the streamed entry is looked up, so a name repeated between a streamed file and
    // one left to the file is caught as well. Folders may repeat, and a refused name is not
    // recorded.
    if (target && !target->is_folder && !file_names.insert(target->relative).second) {
      // Which of two namesakes stays depends on the order of writing: not for the stream.
      return fall_back(fmt::format("the name {} appears twice", info.name));
    }
    const auto found = streamed_at.find(record.local_offset);
    if (found == streamed_at.end()) {
      // Past the point where streaming gave way, an unknown offset is expected and the entry comes
      // from the file. Before that point, or when streaming never gave way, it is a disagreement.
      if (stream.rest_from_file_at && record.local_offset >= *stream.rest_from_file_at) {
        check.from_file.push_back(i);
        continue;
      }
      return fall_back(
          fmt::format("entry {} of the central directory was not in the stream", info.name));
    }
    const auto& streamed = stream.entries[found->second];
    if (matched[found->second])
      return fall_back(fmt::format("two central entries share the local header of {}", info.name));
    matched[found->second] = true;
    // The streamed name must match both the raw central bytes and the name the extraction will
    // use, otherwise the file on disk could lie under another path than the directory gives.
    if (streamed.raw_name != record.raw_name || streamed.raw_name != info.name ||
        streamed.method != record.method) {
      return fall_back(
          fmt::format("entry {} differs from its local header {}", info.name, streamed.raw_name));
    }
    // Sizes and checksum are not compared for an entry the stream did not write, since its data is
    // yet to be extracted through the central record.
    if (!streamed.written) {
      check.from_file.push_back(i);
      continue;
    }
    if (!streamed.is_folder && !same_data(streamed, record)) {
      return fall_back(
          fmt::format("the size or checksum of entry {} differs from its local data", info.name));
    }
    if (!streamed.is_folder && info.unix_exec_bits != 0)
      check.exec_bits.emplace_back(streamed.raw_name, info.unix_exec_bits);
  }
  // The loop above proves that the directory's entries are accounted for; this one proves the
  // reverse, that nothing was streamed which the directory does not list.
  for (std::size_t i = 0; i < stream.entries.size(); ++i) {
    if (!matched[i]) {
      return fall_back(
          fmt::format("entry {} is not in the central directory", stream.entries[i].raw_name));
    }
  }

  check.archive = std::move(*archive);
  // Moved after the last use of the names in the messages above. The positions in from_file index
  // this vector, so its order must stay as read.
  check.infos = std::move(*infos);
  return check;
}

std::expected<StreamedZipResult, std::string> complete_streamed_zip(
    const std::filesystem::path& folder, StreamedZipCheck check) {
  if (check.fall_back) {
    return StreamedZipResult{.outcome = StreamedZipResult::Outcome::FallBack,
                             .reason = std::move(*check.fall_back)};
  }
  // Execute bits go onto files that are already in place, so the streamed files must be written
  // before this runs. The path is derived again from the raw name by the same name rules.
  for (const auto& [raw_name, bits] : check.exec_bits) {
    const auto target = TRY(check_entry_name(raw_name));
    TRY(add_exec_bits(folder / path_from_utf8(target.relative), bits));
  }

  // What could not be streamed comes from the file, as the whole-file extraction writes it.
  FolderMaker folders(folder);
  EntryBuffers buffers;
  // Entries are handled in central-directory order, and the first failure returns at once, leaving
  // what was already written in the folder. The buffers are shared by the whole loop.
  for (const auto i : check.from_file) {
    const auto& info = check.infos[i];
    const auto target = TRY(checked_target(info));
    if (target.is_folder) {
      TRY(folders.ensure(target.relative));
      continue;
    }
    TRY(check_entry_supported(info));
    // The parent is made here because an archive need not list a folder before the files in it.
    TRY(folders.ensure(parent_of(target.relative)));
    TRY(write_entry(check.archive.get(), info, folder / path_from_utf8(target.relative), buffers));
  }
  return StreamedZipResult{};
}

}  // namespace launcher
