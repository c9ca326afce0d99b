#include "archive/streamed/streamed_zip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "archive/codecs/decoded_bytes.hpp"
#include "archive/codecs/stream_decoder.hpp"
#include "archive/streamed/entry_workers.hpp"
#include "archive/streamed/streamed_zip_finish.hpp"
#include "archive/zip/entry_name.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip/file_name_key.hpp"
#include "archive/zip/folder_maker.hpp"
#include "archive/zip/zip_records.hpp"
#include "core/text.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"
#include "platform/name_case.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace {
constexpr std::size_t kZip64EndLead = 12;
constexpr std::uint16_t kStoredMethod = 0;
constexpr std::uint16_t kDeflateMethod = 8;
constexpr std::uint16_t kBzip2Method = 12;
// A descriptor with its signature and 8-byte sizes, and the signature of the record after it:
// enough to tell which form the descriptor has.
constexpr std::size_t kDescriptorLookahead = 4 + 4 + 16 + 4;

enum class Phase {
  Signature,      // the 4 bytes that say which record comes next
  LocalHeader,    // the fixed part of a local header
  LocalNames,     // its name and extra field
  Data,           // an entry's data
  Descriptor,     // the data descriptor after it (signature optional, sizes of 4 or 8 bytes)
  CentralHeader,  // the fixed part of a central record, whose rest is skipped
  Zip64End,       // the lead of the ZIP64 end record, whose rest is skipped
  Zip64Locator,   // the ZIP64 end locator
  EndRecord,      // the end record, whose comment is skipped
  Skip,           // bytes passed over, then `after_skip`
  Done,           // the end record is complete: nothing may follow
  RestFromFile,   // an entry whose end cannot be found: what follows comes from the file
  Stopped,        // a disagreement: bytes are only counted
};
}  // namespace

// The bytes of whole entries that may wait for a decoding thread.
constexpr std::size_t kMaxWaitingWholeBytes = std::size_t{8} << 20;
// Whole entries go to the decoding threads in batches of at most this many entries or bytes.
constexpr std::size_t kBatchEntries = 128;
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;

struct StreamedZip::State {
  State(std::filesystem::path destination, unsigned inflate_threads,
        std::shared_ptr<ArrivingFile> archive)
      : folder(std::move(destination)), folders(folder), source(std::move(archive)) {
    if (inflate_threads > 0)
      workers = std::make_unique<EntryWorkers>(inflate_threads, kMaxWaitingWholeBytes);
  }
  ~State() {
    if (source)
      source->abandon();  // a decoding thread may be waiting for the rest of an entry
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::filesystem::path folder;
  FolderMaker folders;
  StreamedEntries entries;
  // The keys of the file names met (file_name_key.hpp), to stop at a second entry for one file.
  std::unordered_set<std::uint64_t> file_names;
  std::optional<bool> folds_case;  // asked of the destination once it exists
  std::uint64_t offset = 0;        // bytes fed so far
  Phase phase = Phase::Signature;
  std::vector<unsigned char> pending;  // the record being gathered
  std::size_t wanted = 0;              // its size once complete
  std::uint64_t record_start = 0;
  std::uint64_t skip_left = 0;
  Phase after_skip = Phase::Signature;
  std::optional<std::uint64_t> central_offset;
  std::optional<std::uint64_t> rest_from_file_at;
  std::optional<std::string> fall_back;

  // The entry whose data is arriving.
  StreamedEntry current;
  std::string current_name;  // its raw name
  bool zip64_fields = false;
  std::uint16_t data_method = 0;  // how its data is decoded: its method, or Stored for no data
  bool sizes_known = false;
  std::uint64_t data_left = 0;  // with known sizes
  std::uint64_t consumed = 0;
  // What it decoded, counted against its announced size, or against kUnannouncedEntryCap for an
  // entry whose size follows its data.
  DecodedBytes decoded{0};
  bool past_cap = false;
  std::unique_ptr<StreamDecoder> decoder;  // nothing: the data is passed over
  EntryBuffers buffers;                    // the decoders' memory, kept from entry to entry
  std::optional<OutputFile> file;
  std::filesystem::path target;
  EntryTarget checked;        // the entry's name, checked
  bool empty_if_any = false;  // Stored behind a descriptor: streams only when it holds nothing
  // The archive file as it arrives, the decoding threads, the entry being gathered whole for them
  // and the batch it goes into. An entry that a thread reads from the file itself is passed over.
  std::shared_ptr<ArrivingFile> source;
  std::unique_ptr<EntryWorkers> workers;
  std::optional<EntryJob> whole_job;
  std::vector<EntryJob> batch;
  std::size_t batch_bytes = 0;
  bool data_in_worker = false;

  // Appends bytes of `input` to the pending record until it holds `wanted`.
  bool gather(std::span<const unsigned char>& input) {
    const std::size_t take = std::min(wanted - pending.size(), input.size());
    pending.insert(pending.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(take));
    input = input.subspan(take);
    offset += take;
    return pending.size() == wanted;
  }

  void expect(Phase next, std::size_t size) {
    phase = next;
    wanted = size;
  }

  void skip(std::uint64_t size, Phase next) {
    pending.clear();
    phase = Phase::Skip;
    skip_left = size;
    after_skip = next;
  }

  void stop(std::string reason) {
    fall_back = std::move(reason);
    phase = Phase::Stopped;
    whole_job.reset();
    batch.clear();
    batch_bytes = 0;
    if (file) {
      file.reset();  // closes it
      (void)remove_entry(target);
    }
    decoder.reset();
  }

  void next_record() {
    pending.clear();
    expect(Phase::Signature, 4);
  }

  [[nodiscard]] std::expected<void, std::string> on_signature() {
    const auto signature = static_cast<std::uint32_t>(little_endian(pending.data(), 4));
    record_start = offset - 4;
    switch (signature) {
      case kLocalSignature:
        if (central_offset) {
          stop(fmt::format("a local header follows the central directory at offset {}",
                           record_start));
        } else {
          expect(Phase::LocalHeader, kLocalSize);
        }
        return {};
      case kCentralSignature:
        central_offset = central_offset.value_or(record_start);
        expect(Phase::CentralHeader, kCentralSize);
        return {};
      case kZip64EndSignature:
        central_offset = central_offset.value_or(record_start);
        expect(Phase::Zip64End, kZip64EndLead);
        return {};
      case kZip64LocatorSignature:
        expect(Phase::Zip64Locator, kZip64LocatorSize);
        return {};
      case kEndSignature:
        central_offset = central_offset.value_or(record_start);
        expect(Phase::EndRecord, kEndRecordSize);
        return {};
      default:
        stop(fmt::format("unexpected bytes at offset {}", record_start));
        return {};
    }
  }

  // Reads the sizes from the ZIP64 extra field when the header says they are there.
  void read_zip64_sizes(const unsigned char* extra, std::size_t length) {
    // A malformed extra field or a short ZIP64 field leaves the sizes as the header gives them.
    (void)for_each_extra_field(
        extra, length, [&](std::uint16_t id, const unsigned char* field, std::size_t size) {
          if (id != kZip64ExtraId || zip64_fields)
            return;
          zip64_fields = true;
          (void)read_zip64_values(field, size, {&current.size, &current.compressed_size});
        });
  }

  [[nodiscard]] std::expected<void, std::string> on_local_header() {
    const unsigned char* h = pending.data();
    current = {};
    current.local_offset = record_start;
    current.flags = static_cast<std::uint16_t>(little_endian(h + 6, 2));
    current.method = static_cast<std::uint16_t>(little_endian(h + 8, 2));
    current.crc = static_cast<std::uint32_t>(little_endian(h + 14, 4));
    current.compressed_size = little_endian(h + 18, 4);
    current.size = little_endian(h + 22, 4);
    const auto name_length = static_cast<std::size_t>(little_endian(h + 26, 2));
    const auto extra_length = static_cast<std::size_t>(little_endian(h + 28, 2));
    expect(Phase::LocalNames, kLocalSize + name_length + extra_length);
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> on_local_names() {
    const auto name_length = static_cast<std::size_t>(little_endian(pending.data() + 26, 2));
    current_name.assign(reinterpret_cast<const char*>(pending.data()) + kLocalSize, name_length);
    zip64_fields = false;
    read_zip64_sizes(pending.data() + kLocalSize + name_length,
                     pending.size() - kLocalSize - name_length);
    sizes_known = (current.flags & kDescriptorFlag) == 0;
    pending.clear();

    // Every name rule holds before anything of the entry is written.
    if (current_name.find('\0') != std::string::npos) {
      stop(std::string(kInvalidFilePath));
      return {};
    }
    if (!is_valid_utf8(current_name)) {
      stop(fmt::format("the name at offset {} is not UTF-8", current.local_offset));
      return {};
    }
    auto name = check_entry_name(current_name);
    if (!name) {
      stop(name.error());
      return {};
    }
    checked = std::move(*name);
    current.is_folder = checked.is_folder;
    if (!current.is_folder && !TRY(first_of_its_name())) {
      stop(fmt::format("the name {} appears twice", current_name));
      return {};
    }

    const bool encrypted = (current.flags & kEncryptedFlag) != 0;
    // An entry that announces no data has nothing to decode, whatever method its header names:
    // writers differ on the method of folders and empty files, and its central record may name
    // another.
    const bool announced_empty =
        sizes_known && current.compressed_size == 0 && current.size == 0 &&
        (current.method == kDeflateMethod || current.method == kBzip2Method);
    data_method = announced_empty ? kStoredMethod : current.method;
    // A folder's data, if any, is decoded only to find its end.
    if (!encrypted && (!current.is_folder || !sizes_known)) {
      decoder = make_stream_decoder(
          data_method, sizes_known ? std::optional(current.compressed_size) : std::nullopt,
          sizes_known ? std::optional(current.size) : std::nullopt, kInMemoryEntryCap, buffers);
    }
    consumed = 0;
    decoded = DecodedBytes(sizes_known ? current.size : kUnannouncedEntryCap);
    past_cap = false;
    if (workers && decoder && sizes_known && !current.is_folder &&
        (source || gathered_whole(current)))
      return hand_over();
    // Without a decoder the data is passed over, which needs its size; without its size the data
    // must mark its own end, which Stored data does not. Streaming writers put folders (and empty
    // files) as Stored behind a descriptor, though: when the descriptor follows at once and says
    // the entry is empty, it streams; otherwise the stream gives way to the file there.
    if (!sizes_known && decoder && current.method == kStoredMethod) {
      decoder.reset();
      empty_if_any = true;
      pending.clear();
      expect(Phase::Descriptor, kDescriptorLookahead);
      return {};
    }
    if (!sizes_known && !decoder)
      return rest_from_file();
    current.written = current.is_folder || decoder != nullptr;
    if (current.written)
      TRY(start_output());
    data_left = current.compressed_size;
    phase = Phase::Data;
    if (sizes_known && data_left == 0)
      return end_data();
    return {};
  }

  // Small entries are gathered by the reader, whose buffer holds their data anyway; a thread reads
  // a larger one from the file itself.
  static bool gathered_whole(const StreamedEntry& entry) {
    return entry.compressed_size <= kInMemoryEntryCap && entry.size <= kInMemoryEntryCap;
  }

  // Gives the entry to the decoding threads: an entry within the in-memory cap once it is
  // gathered, any other at once, to be read from the file as it arrives.
  [[nodiscard]] std::expected<void, std::string> hand_over() {
    TRY(folders.ensure(parent_of(checked.relative)));
    EntryJob job{.raw_name = current_name,
                 .target = folder / path_from_utf8(checked.relative),
                 .method = data_method,
                 .compressed_size = current.compressed_size,
                 .size = current.size,
                 .crc = current.crc};
    decoder.reset();
    current.written = true;
    if (gathered_whole(current)) {
      job.whole.reserve(static_cast<std::size_t>(current.compressed_size));
      whole_job.emplace(std::move(job));
    } else {
      job.source = source;
      job.data_offset = offset;
      flush_batch();
      std::vector<EntryJob> alone;
      alone.push_back(std::move(job));
      workers->submit(std::move(alone));
      data_in_worker = true;
    }
    data_left = current.compressed_size;
    phase = Phase::Data;
    if (data_left == 0)
      return end_data();
    return {};
  }

  void flush_batch() {
    if (!workers || batch.empty())
      return;
    workers->submit(std::move(batch));
    batch.clear();
    batch_bytes = 0;
  }

  // Creates the entry's folder, or its file and the folders above it.
  [[nodiscard]] std::expected<void, std::string> start_output() {
    if (current.is_folder)
      return folders.ensure(checked.relative);
    TRY(folders.ensure(parent_of(checked.relative)));
    target = folder / path_from_utf8(checked.relative);
    auto created = OutputFile::create(target);
    if (!created) {
      return std::unexpected(
          fmt::format("Cannot write file {}: {}", utf8_of(target), created.error()));
    }
    file.emplace(std::move(*created));
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> rest_from_file() {
    decoder.reset();
    rest_from_file_at = current.local_offset;
    phase = Phase::RestFromFile;
    return {};
  }

  // An entry of unknown size decoded past kUnannouncedEntryCap: what it wrote goes, and it comes
  // from the file with what follows, bounded there by the size its central record announces.
  [[nodiscard]] std::expected<void, std::string> give_way_to_file() {
    if (file) {
      file.reset();  // closes it
      (void)remove_entry(target);
    }
    return rest_from_file();
  }

  // Whether no file entry met before names the file of this one; remembers it.
  [[nodiscard]] std::expected<bool, std::string> first_of_its_name() {
    if (!folds_case) {
      TRY(folders.ensure({}));
      folds_case = folder_folds_case(folder);
    }
    return file_names.insert(file_name_hash(checked.relative, *folds_case)).second;
  }

  [[nodiscard]] std::expected<void, std::string> on_data(std::span<const unsigned char>& input) {
    std::span<const unsigned char> piece = input;
    if (sizes_known)
      piece =
          piece.first(static_cast<std::size_t>(std::min<std::uint64_t>(data_left, piece.size())));
    std::size_t used = piece.size();
    if (whole_job)
      whole_job->whole.insert(whole_job->whole.end(), piece.begin(), piece.end());
    if (decoder && !decoder->ended()) {
      std::optional<std::string> write_failure;
      const DecodedOutput output = [&](const unsigned char* data,
                                       std::size_t size) -> std::expected<void, std::string> {
        if (!decoded.take(data, size)) {
          past_cap = !sizes_known;
          return damaged_data();
        }
        if (!file)
          return {};
        if (auto written = file->write(data, size); !written) {
          write_failure = fmt::format("Cannot write file {}: {}", utf8_of(target), written.error());
          return std::unexpected(*write_failure);
        }
        return {};
      };
      auto pushed = decoder->push(piece, output);
      if (!pushed) {
        if (write_failure)
          return std::unexpected(*write_failure);
        if (past_cap)
          return give_way_to_file();
        stop(fmt::format("entry {}: {}", current_name, pushed.error()));
        return {};
      }
      // With known sizes, bytes after the end of the compressed stream are padding of the entry.
      if (!sizes_known)
        used = *pushed;
    }
    input = input.subspan(used);
    offset += used;
    consumed += used;
    if (sizes_known) {
      data_left -= used;
      if (data_left == 0)
        return end_data();
    } else if (decoder->ended()) {
      pending.clear();
      expect(Phase::Descriptor, kDescriptorLookahead);
    }
    return {};
  }

  // The length of the descriptor at the start of `pending` in the form (with its signature or
  // without, sizes of `width` bytes) whose values are what the data turned out to be and after
  // which the next record starts; 0 when that form does not fit.
  std::size_t descriptor_length(bool with_signature, int width) const {
    const unsigned char* d = pending.data();
    if (with_signature && little_endian(d, 4) != kDescriptorSignature)
      return 0;
    const std::size_t at = with_signature ? 4 : 0;
    const std::size_t length = at + 4 + 2 * static_cast<std::size_t>(width);
    const auto next = static_cast<std::uint32_t>(little_endian(d + length, 4));
    const bool record_follows = next == kLocalSignature || next == kCentralSignature ||
                                next == kZip64EndSignature || next == kEndSignature;
    const bool measured = little_endian(d + at, 4) == decoded.crc() &&
                          little_endian(d + at + 4, width) == consumed &&
                          little_endian(d + at + 4 + width, width) == decoded.count();
    return record_follows && measured ? length : 0;
  }

  // Reads the descriptor in whichever form leads to the next record: sizes of 8 bytes after a
  // ZIP64 field in the local header, as the format says, but some writers put 8-byte sizes
  // after a header without one. The bytes gathered past it go on to the next record.
  [[nodiscard]] std::expected<void, std::string> on_descriptor() {
    const int preferred = zip64_fields ? 8 : 4;
    std::size_t length = 0;
    for (const bool with_signature : {true, false}) {
      for (const int width : {preferred, 12 - preferred}) {
        if (length == 0)
          length = descriptor_length(with_signature, width);
      }
    }
    const bool fits = length != 0;
    if (fits) {
      current.crc = decoded.crc();
      current.compressed_size = consumed;
      current.size = decoded.count();
    } else {
      // No form fits: the one the header calls for, whose values end_data() then finds wrong.
      const bool with_signature = little_endian(pending.data(), 4) == kDescriptorSignature &&
                                  decoded.crc() != kDescriptorSignature;
      const unsigned char* d = pending.data() + (with_signature ? 4 : 0);
      current.crc = static_cast<std::uint32_t>(little_endian(d, 4));
      current.compressed_size = little_endian(d + 4, preferred);
      current.size = little_endian(d + 4 + preferred, preferred);
      length = (with_signature ? 4 : 0) + 4 + 2 * static_cast<std::size_t>(preferred);
    }
    const std::vector<unsigned char> next(pending.begin() + static_cast<std::ptrdiff_t>(length),
                                          pending.end());
    offset -= next.size();
    if (std::exchange(empty_if_any, false)) {
      // Stored data shows no end: it streams only when a descriptor of nothing follows at once.
      if (!fits)
        TRY(rest_from_file());
      else {
        current.written = true;
        TRY(start_output());
        TRY(end_data());
      }
    } else {
      TRY(end_data());
    }
    std::span<const unsigned char> rest(next);
    while (!rest.empty())
      TRY(step(rest));
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> end_data() {
    if (decoder) {
      if (!decoder->ended() && data_method != kStoredMethod) {
        stop(fmt::format("entry {}: {}", current_name, kDamagedData));
        return {};
      }
      if (decoded.count() != current.size || consumed != current.compressed_size) {
        stop(fmt::format("entry {}: sizes differ from its header or descriptor", current_name));
        return {};
      }
      if (decoded.crc() != current.crc) {
        stop(fmt::format("entry {}: checksum mismatch", current_name));
        return {};
      }
    }
    decoder.reset();
    data_in_worker = false;
    if (whole_job) {
      batch_bytes += whole_job->whole.size();
      batch.push_back(std::move(*whole_job));
      whole_job.reset();
      if (batch.size() >= kBatchEntries || batch_bytes >= kBatchBytes)
        flush_batch();
    }
    if (file) {
      file->start_write_back();
      auto closed = file->close();
      file.reset();
      if (!closed) {
        return std::unexpected(
            fmt::format("Cannot write file {}: {}", utf8_of(target), closed.error()));
      }
    }
    entries.add(current, current_name);
    next_record();
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> step(std::span<const unsigned char>& input) {
    switch (phase) {
      case Phase::Data:
        return on_data(input);
      case Phase::Skip: {
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip_left, input.size()));
        input = input.subspan(take);
        offset += take;
        skip_left -= take;
        if (skip_left == 0) {
          if (after_skip == Phase::Done)
            phase = Phase::Done;
          else
            next_record();
        }
        return {};
      }
      case Phase::Done:
        stop(fmt::format("bytes follow the end record at offset {}", offset));
        return {};
      case Phase::RestFromFile:
      case Phase::Stopped:
        offset += input.size();
        input = {};
        return {};
      default:
        break;
    }
    if (!gather(input))
      return {};
    switch (phase) {
      case Phase::Signature:
        return on_signature();
      case Phase::LocalHeader:
        return on_local_header();
      case Phase::LocalNames:
        return on_local_names();
      case Phase::Descriptor:
        return on_descriptor();
      case Phase::CentralHeader:
        skip(little_endian(pending.data() + 28, 2) + little_endian(pending.data() + 30, 2) +
                 little_endian(pending.data() + 32, 2),
             Phase::Signature);
        return {};
      case Phase::Zip64End:
        skip(little_endian(pending.data() + 4, 8), Phase::Signature);
        return {};
      case Phase::Zip64Locator:
        next_record();
        return {};
      case Phase::EndRecord:
        skip(little_endian(pending.data() + 20, 2), Phase::Done);
        if (skip_left == 0)
          phase = Phase::Done;
        return {};
      default:
        return {};
    }
  }
};

StreamedZip::StreamedZip(std::filesystem::path folder, unsigned inflate_threads,
                         std::shared_ptr<ArrivingFile> source)
    : state_(std::make_unique<State>(std::move(folder), inflate_threads, std::move(source))) {
  state_->next_record();
}

StreamedZip::~StreamedZip() = default;

std::expected<void, std::string> StreamedZip::feed(std::span<const unsigned char> bytes) {
  if (state_->workers) {
    if (auto failed = state_->workers->error())
      return std::unexpected(std::move(*failed));
  }
  while (!bytes.empty()) {
    if (auto stepped = state_->step(bytes); !stepped)
      return stepped;
  }
  // The threads get what was gathered before the reader waits for more bytes.
  state_->flush_batch();
  return {};
}

std::expected<std::uint64_t, std::string> StreamedZip::pass_over_data() {
  auto& s = *state_;
  if (s.phase != Phase::Data || !s.data_in_worker)
    return 0;
  const std::uint64_t passed = s.data_left;
  s.offset += passed;
  s.consumed += passed;
  s.data_left = 0;
  TRY(s.end_data());
  return passed;
}

std::expected<StreamedZipResult, std::string> StreamedZip::finish(
    const std::filesystem::path& zip_file) {
  auto& s = *state_;
  s.whole_job.reset();  // an entry cut short by the end of the stream
  s.flush_batch();
  // The central directory is checked while the decoding threads may still be writing: the check
  // needs only what the reader met.
  std::optional<StreamedZipCheck> check;
  if (!s.fall_back && (s.phase == Phase::Done || s.phase == Phase::RestFromFile)) {
    check = check_streamed_zip(zip_file,
                               {.entries = s.entries,
                                .central_offset = s.central_offset,
                                .rest_from_file_at = s.rest_from_file_at,
                                .folds_case = s.folds_case.value_or(folder_folds_case(s.folder))});
  }
  if (s.workers) {
    auto decoded = s.workers->wait();
    if (decoded.error)
      return std::unexpected(std::move(*decoded.error));
    if (decoded.fall_back && !s.fall_back)
      s.fall_back = std::move(decoded.fall_back);
  }
  if (s.fall_back)
    return StreamedZipResult{.outcome = StreamedZipResult::Outcome::FallBack,
                             .reason = *s.fall_back};
  if (!check) {
    return StreamedZipResult{.outcome = StreamedZipResult::Outcome::FallBack,
                             .reason = "the archive ended before its end record"};
  }
  return complete_streamed_zip(s.folder, s.entries, std::move(*check));
}

std::optional<std::string> StreamedZip::decoding_error() const {
  return state_->workers ? state_->workers->error() : std::nullopt;
}

std::optional<std::string> StreamedZip::fall_back_reason() const {
  return state_->fall_back;
}

std::uint64_t StreamedZip::bytes_fed() const {
  return state_->offset;
}

const StreamedEntries& StreamedZip::entries() const {
  return state_->entries;
}

void StreamedEntries::add(StreamedEntry entry, std::string_view raw_name) {
  // Blocks of a megabyte, or one of a name's size for a longer one: no name is split.
  constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < raw_name.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockSize, raw_name.size()));
  }
  auto& block = blocks_.back();
  entry.name_block = static_cast<std::uint32_t>(blocks_.size() - 1);
  entry.name_at = static_cast<std::uint32_t>(block.size());
  entry.name_length = static_cast<std::uint16_t>(raw_name.size());
  block.append(raw_name);
  entries_.push_back(entry);
}

}  // namespace launcher
