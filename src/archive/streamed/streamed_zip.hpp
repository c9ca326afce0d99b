#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/streamed/arriving_file.hpp"

namespace launcher {

// What a local header announced and, for an entry written while the archive arrived, what its data
// turned out to be. A few words: an archive of many entries keeps one of these for each until its
// central directory is checked.
struct StreamedEntry {
  std::uint64_t local_offset = 0;
  std::uint64_t compressed_size = 0;  // measured for a written entry, else as announced
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t name_block = 0;  // where StreamedEntries keeps the local header's name bytes
  std::uint32_t name_at = 0;
  std::uint16_t name_length = 0;
  bool is_folder = false;
  // False for an entry that cannot be written from the stream (encrypted, an unknown method): it
  // is extracted from the finished file by finish(). Stored data behind a data descriptor shows no
  // end, so unless its descriptor follows at once (an empty entry) such an entry and all that
  // follows it are not even listed here: they come from the file too; so does an entry of unknown
  // size that decodes past what any entry of the stream may write (kUnannouncedEntryCap), and all
  // that follows it.
  bool written = false;
};

// The local entries met so far, in archive order, their names kept end to end in large blocks.
class StreamedEntries {
 public:
  void add(StreamedEntry entry, std::string_view raw_name);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const StreamedEntry& operator[](std::size_t i) const { return entries_[i]; }
  std::string_view raw_name(const StreamedEntry& entry) const {
    return std::string_view(blocks_[entry.name_block]).substr(entry.name_at, entry.name_length);
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::deque<StreamedEntry> entries_;  // grows without copying what it holds
  std::vector<std::string> blocks_;
};

// The most an entry whose sizes its local header leaves to a data descriptor may write while the
// archive arrives: past this, it and what follows come from the finished file, whose central
// directory announces its size. Data that decodes to more than it says stops there.
inline constexpr std::uint64_t kUnannouncedEntryCap = std::uint64_t{64} << 20;

struct StreamedZipResult {
  enum class Outcome {
    Installed,  // every entry of the central directory is in the folder
    FallBack,   // the streamed work must be thrown away: extract the whole file afresh
  };
  Outcome outcome = Outcome::Installed;
  std::string reason;  // for FallBack: what disagreed, for the diagnostic output
};

// Extracts a ZIP archive into `folder` while its bytes arrive, from its local headers, so that the
// installation ends shortly after the last byte.
//
// feed() takes the archive's bytes in order, in pieces of any size split anywhere. Each local
// header's name is checked with the extraction's name rules before anything of it is written;
// Stored, Deflate and BZIP2 data is decompressed into its file as it comes, and its size and
// CRC-32 checked at its end; data that decodes past the size its header announced stops at that
// size. A data descriptor is read in whichever form (signature or not, sizes of 4 or 8 bytes)
// holds what the data turned out to be and leads to the next record, and an entry without data
// is empty whatever method its headers name. Memory stays bounded: headers are gathered up to their
// own size, data streams through, only an entry within the in-memory cap is held whole, and what is
// kept of each entry until the end is a few words and its name.
//
// The central directory stays the authority. Anything the stream cannot vouch for (a refused or
// non-UTF-8 name, damaged data, a size or checksum that differs from its descriptor, unexpected
// bytes between records or after the end record) makes the reader stop writing and remember a
// reason; finish() then answers FallBack. Nothing of such an entry is written.
//
// finish() is called once the whole archive is in `zip_file` (the same bytes as were fed). It
// reads the central directory and matches each of its entries with a streamed one by local header
// offset: name, method, encryption flag, sizes and CRC-32 must agree, what the whole-file
// extraction would refuse must not have been streamed, no streamed entry may be missing from it,
// no file name may appear twice (which namesake stays would depend on the order of writing; where
// the destination folds case, names that differ only in case count as one, and the stream stops
// at the second one before writing it, so that two threads never write one file), and the archive
// must end with its end record. Any disagreement answers FallBack; the caller then
// extracts the whole file into a fresh folder (never into this one, so there is never a mix). When
// all agree, the entries that could not be streamed are extracted from the file, the Unix execute
// bits of the central directory are given to the streamed files, and it answers Installed.
//
// An error (of feed() or finish()) is a failure of the installation itself, in the extraction's
// wording: a file or folder that cannot be written, or, for the entries extracted from the file,
// a refused name, an unsupported method or a damaged entry. The caller removes the folder.
//
// One thread reads the stream, inside feed() and finish(). With `inflate_threads`, entries of known
// sizes are decoded and written by that many threads of their own while the reader goes on (see
// EntryWorkers; their checksums and sizes are checked there, with the same outcome as when decoded
// in line): entries within the in-memory cap gathered by the reader and, when the archive's file is
// given as `source`, every other one read by its thread from the file as it arrives, while the
// reader passes over its data (pass_over_data()). finish() checks the central directory while they
// still write, then waits for them; the source must be complete or abandoned by then. A restarted
// download (the server sent the archive again from its start) needs a new reader and a fresh
// folder.
class StreamedZip {
 public:
  explicit StreamedZip(std::filesystem::path folder, unsigned inflate_threads = 0,
                       std::shared_ptr<ArrivingFile> source = nullptr);
  ~StreamedZip();
  StreamedZip(const StreamedZip&) = delete;
  StreamedZip& operator=(const StreamedZip&) = delete;

  [[nodiscard]] std::expected<void, std::string> feed(std::span<const unsigned char> bytes);
  // When the data that comes next is read from the file by a decoding thread, moves past it and
  // answers how many bytes it passed (0 otherwise): the next feed() starts after them.
  [[nodiscard]] std::expected<std::uint64_t, std::string> pass_over_data();
  [[nodiscard]] std::expected<StreamedZipResult, std::string> finish(
      const std::filesystem::path& zip_file);

  // The first file the decoding threads could not write, if any: the installation has failed.
  std::optional<std::string> decoding_error() const;
  // Set once the stream disagreed with itself; later bytes are only counted.
  std::optional<std::string> fall_back_reason() const;
  std::uint64_t bytes_fed() const;
  // The local entries met so far, in archive order.
  const StreamedEntries& entries() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace launcher
