#include "deployments/planned_download.hpp"

#include <fmt/format.h>
#include <asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "archive/codecs/decoded_bytes.hpp"
#include "archive/plan/install_plan.hpp"
#include "archive/streamed/arriving_file.hpp"
#include "archive/streamed/entry_workers.hpp"
#include "archive/zip/central_directory.hpp"
#include "archive/zip/folder_maker.hpp"
#include "archive/zip/zip_records.hpp"
#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/cancellable_wait.hpp"
#include "deployments/download_deployment.hpp"
#include "deployments/install_room.hpp"
#include "deployments/installed_deployments.hpp"
#include "deployments/range_headers.hpp"
#include "platform/file_clone.hpp"
#include "platform/file_tree.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/long_path.hpp"
#include "platform/name_case.hpp"
#include "platform/sparse_file.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// Adjacent entries are asked for together up to this size, so that the ranges spread over the
// connections and each is decoded soon after it is in.
constexpr std::uint64_t kLargestRange = std::uint64_t{8} << 20;
// As many as the streamed download keeps busy (its reader and two decoding threads): here no
// thread parses the stream, and the entries of each range are decoded side by side.
constexpr unsigned kDecodingThreads = 3;
constexpr std::size_t kMaxWaitingBytes = std::size_t{8} << 20;
constexpr const char* kDownloadFailed = "Error while downloading file";
constexpr const char* kWriteFailed = "Error while writing to file";

struct Failure {
  std::string text;
};
struct Reason {
  std::string text;
};

// tmp.zip opened to write at offsets in it. A scanner may hold the file just made for a moment: on
// Windows the C runtime then answers EACCES, and the open is tried again while held.
void open_for_writes(std::fstream& out, const fs::path& file) {
  (void)retry_while_held("opening " + utf8_of(file), [&] {
    errno = 0;
    out.open(file, std::ios::in | std::ios::out | std::ios::binary);
    return out.is_open() ? std::error_code() : std::error_code(errno, std::generic_category());
  });
}

std::string range_header(ByteSpan span) {
  return fmt::format("bytes={}-{}", span.first, span.end - 1);
}

// What the requests of one planned download share: where the archive is, which one it is, the
// file its bytes go to, the progress over the whole archive, and how the download ends when it
// ends early. The sinks run on the HTTP client's thread, the fetching coroutines on the runtime's.
class PlannedTransfer {
 public:
  PlannedTransfer(HttpClient& http, const PlannedDownloadSettings& settings, std::string url,
                  const ProgressReport& report, const std::stop_token& cancel)
      : http_(http),
        settings_(settings),
        url_(std::move(url)),
        report_(report),
        cancel_(cancel),
        on_cancel_(cancel, [this] { halt_.request_stop(); }) {}

  void know_archive(std::uint64_t total, std::string validator, fs::path file) {
    total_ = total;
    validator_ = std::move(validator);
    file_ = std::move(file);
    progress_.emplace(total);
  }
  std::uint64_t total() const { return total_; }
  const fs::path& file() const { return file_; }
  std::stop_token halted() const { return halt_.get_token(); }

  // The download ends early: the first reason or failure stays, every transfer is stopped.
  void fall_back(std::string reason) {
    std::lock_guard lock(mutex_);
    if (!reason_ && !failure_)
      reason_ = std::move(reason);
    halt_.request_stop();
  }
  void fail(std::string text) {
    std::lock_guard lock(mutex_);
    if (!reason_ && !failure_)
      failure_ = std::move(text);
    halt_.request_stop();
  }
  std::optional<std::string> reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
  }
  std::optional<std::string> failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  bool ended() const { return cancel_.stop_requested() || halt_.stop_requested(); }

  // `bytes` more of the archive are in (or copied): the page hears of it when the percentage rose.
  void count(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    counted_ = std::min(total_, counted_ + bytes);
    // know_archive() made the progress before any byte is counted.
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
    const auto event = progress_->add(bytes, counted_);
    lock.unlock();
    if (!event)
      return;
    if (!report_(*event)) {
      fail("Cannot send the download progress to the page");
      return;
    }
    print_line(fmt::format("{}/{}/{}", event->downloaded, event->total, event->percent));
  }
  std::optional<DownloadProgress> take_progress() {
    std::lock_guard lock(mutex_);
    return std::move(progress_);
  }

  // Fetches `span` of the archive into its place in the file, taking the transfer up again where
  // it stopped after a break. False when the download ended meanwhile (see reason() and failure()).
  asio::awaitable<bool> fetch(ByteSpan span) {
    std::uint64_t got = 0;
    for (std::size_t retry = 0;; ++retry) {
      std::fstream out;
      open_for_writes(out, file_);
      if (!out) {
        fail(kWriteFailed);
        co_return false;
      }
      out.seekp(static_cast<std::streamoff>(span.first + got));
      const ByteSpan wanted{span.first + got, span.end};
      HttpRequest request;
      request.url = url_;
      request.stall_timeout = settings_.stall_timeout;
      request.stop = halt_.get_token();
      request.headers = {{"Range", range_header(wanted)},
                         {"If-Range", validator_},
                         {"Accept-Encoding", "identity"}};
      StreamSink sink{
          .on_head = [&](const HttpHead& head) { return accepts(head, wanted); },
          .on_data =
              [&](std::span<const char> piece) {
                if (piece.size() > span.size() - got) {
                  fall_back("the server sent more than the range it was asked for");
                  return false;
                }
                if (!out.write(piece.data(), static_cast<std::streamsize>(piece.size()))) {
                  fail(kWriteFailed);
                  return false;
                }
                got += piece.size();
                count(piece.size());
                return !ended();
              }};
      const auto result = co_await http_.stream(std::move(request), std::move(sink));
      if (!out.flush()) {
        fail(kWriteFailed);
        co_return false;
      }
      if (ended())
        co_return false;
      if (result && got == span.size())
        co_return true;
      if (retry == settings_.retry_delays.size()) {
        fail(kDownloadFailed);
        co_return false;
      }
      const auto delay = settings_.retry_delays[retry];
      print_line(fmt::format(
          "The download broke off after {} bytes ({}): trying again in {} ms", got,
          result ? std::string("the body ended early") : result.error().describe(), delay.count()));
      co_await wait_unless_cancelled(delay, halted());
      if (ended())
        co_return false;
    }
  }

 private:
  // A 206 with exactly the bytes asked for, of the same archive.
  bool accepts(const HttpHead& head, ByteSpan wanted) {
    if (head.status == 200) {
      fall_back("the server answered a range with the whole archive");
      return false;
    }
    if (head.status != 206) {
      fall_back("the server answered a range with " + status_text(head.status));
      return false;
    }
    const auto range_text = find_header(head.headers, "Content-Range");
    const auto range = range_text ? parse_content_range(*range_text) : std::nullopt;
    if (!range || range->first != wanted.first || range->last + 1 != wanted.end ||
        range->total != total_ || (head.content_length && *head.content_length != wanted.size())) {
      fall_back("the server answered a range with other bytes than were asked for");
      return false;
    }
    if (const auto validator = validator_of(head.headers); validator && *validator != validator_) {
      fall_back("the archive changed on the server during the download");
      return false;
    }
    return true;
  }

  HttpClient& http_;
  const PlannedDownloadSettings& settings_;
  std::string url_;
  const ProgressReport& report_;
  std::stop_token cancel_;
  std::stop_source halt_;
  std::stop_callback<std::function<void()>> on_cancel_;
  std::uint64_t total_ = 0;
  std::string validator_;
  fs::path file_;
  mutable std::mutex mutex_;
  std::optional<DownloadProgress> progress_;
  std::uint64_t counted_ = 0;
  std::optional<std::string> reason_;
  std::optional<std::string> failure_;
};

// The archive's tail, as the first answer gave it.
struct Tail {
  std::uint64_t total = 0;
  std::uint64_t first = 0;  // where the tail starts in the archive
  std::string bytes;
  std::string validator;
};

// How the first request ended.
struct Probe {
  std::optional<Tail> tail;           // the server sends ranges
  std::optional<StreamResult> whole;  // it sent the whole archive, to the receiver
  std::string reason;                 // neither: why the archive must come whole
};

asio::awaitable<std::expected<Probe, std::string>> probe_tail(
    HttpClient& http, const PlannedDownloadSettings& settings, const std::string& url,
    ArchiveReceiver& receiver, const std::stop_token& cancel) {
  // A suffix range: a server that refuses it says so with 200 (sending the whole archive, taken
  // as it comes) or with another status; the size is learnt from this first answer's
  // Content-Range either way, never assumed.
  HttpRequest request;
  request.url = url;
  request.stall_timeout = settings.stall_timeout;
  request.stop = cancel;
  request.headers = {{"Range", fmt::format("bytes=-{}", settings.tail_size)},
                     {"Accept-Encoding", "identity"}};
  const StreamSink whole_sink = receiver.sink();
  bool whole = false;
  Tail tail;
  std::uint64_t expected = 0;
  std::string reason;
  StreamSink sink{
      .on_head =
          [&](const HttpHead& head) {
            if (head.status == 200) {
              whole = true;
              return whole_sink.on_head(head);
            }
            if (head.status != 206) {
              reason = "the server answered the request for the archive's end with " +
                       status_text(head.status);
              return false;
            }
            const auto range_text = find_header(head.headers, "Content-Range");
            const auto range = range_text ? parse_content_range(*range_text) : std::nullopt;
            if (!range || range->last + 1 != range->total ||
                (head.content_length && *head.content_length != range->last - range->first + 1)) {
              reason = "the server answered the request for the archive's end with other bytes";
              return false;
            }
            auto validator = validator_of(head.headers);
            if (!validator) {
              reason = "the server names no version of the archive (no ETag, no Last-Modified)";
              return false;
            }
            tail.total = range->total;
            tail.first = range->first;
            tail.validator = std::move(*validator);
            expected = range->last - range->first + 1;
            tail.bytes.reserve(static_cast<std::size_t>(expected));
            return true;
          },
      .on_data =
          [&](std::span<const char> piece) {
            if (whole)
              return whole_sink.on_data(piece);
            if (piece.size() > expected - tail.bytes.size()) {
              reason = "the server sent more than the archive's end it was asked for";
              return false;
            }
            tail.bytes.append(piece.data(), piece.size());
            return true;
          }};
  auto result = co_await http.stream(std::move(request), std::move(sink));
  if (whole)
    co_return Probe{.whole = std::move(result)};
  if (cancel.stop_requested())
    co_return std::unexpected(std::string(kDownloadCancelled));
  if (!reason.empty())
    co_return Probe{.reason = std::move(reason)};
  if (!result)
    co_return Probe{.reason =
                        "the request for the archive's end failed: " + result.error().describe()};
  if (tail.bytes.size() != expected)
    co_return Probe{.reason = "the archive's end arrived short"};
  co_return Probe{.tail = std::move(tail)};
}

// A file that goes away with this object unless kept.
class ScratchFile {
 public:
  explicit ScratchFile(fs::path path) : path_(std::move(path)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  // One that a scanner holds past the retries goes with the temporary folder at the end of the
  // call.
  ~ScratchFile() {
    (void)retry_while_held("removing " + utf8_of(path_), [&] { return remove_entry(path_); });
  }

 private:
  fs::path path_;
};

// The sparse archive file: its size as announced, the tail at its place.
[[nodiscard]] std::expected<void, std::string> start_archive_file(const fs::path& file,
                                                                  const Tail& tail) {
  if (auto created = create_sparse_file(file, tail.total); !created)
    return std::unexpected(fmt::format("Cannot create {}: {}", utf8_of(file), created.error()));
  std::fstream out;
  open_for_writes(out, file);
  out.seekp(static_cast<std::streamoff>(tail.first));
  if (!out.write(tail.bytes.data(), static_cast<std::streamsize>(tail.bytes.size())) ||
      !out.flush()) {
    return std::unexpected(std::string(kWriteFailed));
  }
  return {};
}

// The CRC-32 of the file's bytes and their count, or nothing when it cannot be read.
std::optional<DecodedBytes> checksum_of(const fs::path& file, std::uint64_t size) {
  std::ifstream input(long_path(file), std::ios::binary);
  if (!input)
    return std::nullopt;
  DecodedBytes sum(size);
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  while (input) {
    input.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(input.gcount());
    if (got > 0 && !sum.take(buffer.data(), got))
      return sum;  // longer than announced: the count below tells
    if (got == 0)
      break;
  }
  if (input.bad())
    return std::nullopt;
  return sum;
}

// Where the entry's data starts, from its local header in the file; nothing when no local header
// is there.
std::optional<std::uint64_t> data_offset(std::ifstream& archive, const EntryInfo& entry) {
  std::array<unsigned char, kLocalSize> header{};
  archive.clear();
  archive.seekg(static_cast<std::streamoff>(entry.local_offset));
  if (!archive.read(reinterpret_cast<char*>(header.data()), header.size()) ||
      little_endian(header.data(), 4) != kLocalSignature) {
    return std::nullopt;
  }
  return entry.local_offset + kLocalSize + little_endian(header.data() + 26, 2) +
         little_endian(header.data() + 28, 2);
}

// Adds the execute bits for the classes that may read the file, as a file created with them gets.
void add_exec_bits(const fs::path& file, unsigned bits) {
  std::error_code error;
  const auto perms = fs::status(file, error).permissions();
  if (error)
    return;
  const auto readable = static_cast<unsigned>(perms) & 0444;
  fs::permissions(file, static_cast<fs::perms>(bits & (readable >> 2)), fs::perm_options::add,
                  error);
}

std::uint64_t outside(ByteSpan span, std::uint64_t have_from) {
  return span.first >= have_from ? 0 : std::min(span.end, have_from) - span.first;
}

using Planned = std::expected<PlannedDownload, std::string>;

PlannedDownload whole_needed(std::string reason, PlannedTransfer& transfer,
                             std::optional<WorkFolder> staging = std::nullopt) {
  return {.outcome = PlannedDownload::Outcome::WholeNeeded,
          .staging = std::move(staging),
          .reason = std::move(reason),
          .progress = transfer.take_progress()};
}

// The end of a download that ended early, as the caller is to see it.
Planned ended_early(PlannedTransfer& transfer, const std::stop_token& cancel,
                    std::optional<WorkFolder> staging = std::nullopt) {
  if (cancel.stop_requested())
    return std::unexpected(std::string(kDownloadCancelled));
  if (auto failure = transfer.failure())
    return std::unexpected(std::move(*failure));
  return whole_needed(transfer.reason().value_or("the download stopped"), transfer,
                      std::move(staging));
}

}  // namespace

asio::awaitable<Planned> download_planned(HttpClient& http, const PlannedDownloadSettings& settings,
                                          const DeploymentPlace& place, const std::string& url,
                                          const fs::path& tmp_zip, ArchiveReceiver& receiver,
                                          const ProgressReport& report,
                                          const std::stop_token& cancel) {
  using Outcome = PlannedDownload::Outcome;
  auto probe = co_await probe_tail(http, settings, url, receiver, cancel);
  if (!probe)
    co_return std::unexpected(std::move(probe.error()));
  if (probe->whole)
    co_return PlannedDownload{.outcome = Outcome::WholeArriving, .first = std::move(probe->whole)};
  if (!probe->tail)
    co_return PlannedDownload{.outcome = Outcome::WholeNeeded, .reason = std::move(probe->reason)};
  // Set whenever neither of the two above is.
  const Tail& tail = *probe->tail;  // NOLINT(bugprone-unchecked-optional-access)

  PlannedTransfer transfer(http, settings, url, report, cancel);
  transfer.know_archive(tail.total, tail.validator, tmp_zip);
  const ScratchFile scratch(tmp_zip);
  print_line(fmt::format("Downloading {} bytes in {}", tail.total, utf8_of(tmp_zip)));
  if (auto started = start_archive_file(tmp_zip, tail); !started)
    co_return std::unexpected(std::move(started.error()));
  transfer.count(tail.bytes.size());

  std::error_code root_error;
  const bool root_exists = fs::is_directory(place.root_folder, root_error);
  // Without the root, nothing tells how names compare there: take them as folding case.
  const bool folds_case = !root_exists || folder_folds_case(place.root_folder);
  const auto sources = root_exists ? installed_deployments(place.root_folder, place.folder)
                                   : std::vector<fs::path>{};

  // The directory, with what precedes the tail of it.
  std::uint64_t have_from = tail.first;
  {
    std::ifstream archive(tmp_zip, std::ios::binary);
    auto directory = find_central_directory(archive, tail.total);
    if (!directory)
      co_return whole_needed("its directory cannot be read: " + directory.error(), transfer);
    // With nothing installed to copy from, a directory that is a large part of the archive (many
    // tiny files) is not worth fetching on its own before the archive itself.
    constexpr std::uint64_t kLargeDirectoryShare = 16;
    if (sources.empty() && directory->offset < tail.first &&
        tail.first - directory->offset > tail.total / kLargeDirectoryShare) {
      co_return whole_needed("no installed deployment holds any of its files", transfer);
    }
    if (directory->offset < tail.first) {
      if (!co_await transfer.fetch({directory->offset, tail.first}))
        co_return ended_early(transfer, cancel);
      have_from = directory->offset;
    }
  }
  auto opened = open_zip(tmp_zip);
  if (!opened)
    co_return whole_needed("its directory cannot be read: " + opened.error(), transfer);
  ZipArchive& zip = **opened;
  const std::uint64_t directory_offset = zip.directory().offset;
  have_from = std::min(have_from, directory_offset);

  // With no deployment installed, whether any entry has a data descriptor is found without
  // keeping the entries: an archive of many entries then costs no memory for a plan.
  // An archive that came whole with its end is installed from what is in.
  const bool all_in = tail.first == 0;
  if (sources.empty() && !all_in) {
    bool sizes_after_data = false;
    const auto listed =
        zip.for_each_entry([&](const EntryInfo& entry) -> std::expected<void, std::string> {
          sizes_after_data = sizes_after_data || entry.sizes_after_data;
          return {};
        });
    if (listed && !sizes_after_data)
      co_return whole_needed("no installed deployment holds any of its files", transfer);
  }
  auto entries = read_entries(zip);
  if (!entries)
    co_return whole_needed("its directory cannot be read: " + entries.error(), transfer);
  auto plan = plan_install(std::move(*entries), directory_offset, sources, folds_case);
  if (!plan)
    co_return whole_needed(std::move(plan.error()), transfer);
  // With nothing to copy, the plan would fetch every byte anyway: the streamed download does that
  // as fast, on one connection, unless its entries leave their sizes to data descriptors, which
  // the stream can only decode one after the other.
  const bool something_to_copy = std::ranges::any_of(
      plan->files, [](const PlannedFile& file) { return !file.copy_from.empty(); });
  const bool sizes_after_data = std::ranges::any_of(
      plan->files, [](const PlannedFile& file) { return file.entry.sizes_after_data; });
  if (!something_to_copy && !sizes_after_data && !all_in)
    co_return whole_needed("no installed deployment holds any of its files", transfer);

  // What the plan writes at most: every file installed, and the archive's bytes of those that
  // may not be copied (a copy found changed is fetched, and counts here only if it is).
  std::uint64_t install_size = 0;
  std::uint64_t fetch_size = 0;
  for (const auto& file : plan->files) {
    install_size += file.entry.size;
    if (file.copy_from.empty())
      fetch_size += outside(file.span, have_from);
  }
  if (auto room = check_room(place.name, tmp_zip.parent_path(), fetch_size, place.root_folder,
                             install_size);
      !room) {
    co_return std::unexpected(std::move(room.error()));
  }
  auto staging = create_staging_folder(place);
  if (!staging)
    co_return std::unexpected(std::move(staging.error()));
  FolderMaker folders(staging->path());
  for (const auto& folder : plan->folders) {
    if (auto made = folders.ensure(folder); !made)
      co_return std::unexpected(std::move(made.error()));
  }

  // The copies, each checked on what was copied; a file whose copies all differ is fetched.
  std::vector<const PlannedFile*> to_fetch;
  std::uint64_t copied_files = 0;
  std::uint64_t copied_bytes = 0;
  for (const auto& file : plan->files) {
    if (cancel.stop_requested())
      co_return std::unexpected(std::string(kDownloadCancelled));
    if (auto made = folders.ensure(parent_of(file.relative)); !made)
      co_return std::unexpected(std::move(made.error()));
    const fs::path target = staging->path() / path_from_utf8(file.relative);
    bool copied = false;
    for (const auto& source : file.copy_from) {
      if (auto cloned = clone_file(source, target, file.entry.unix_exec_bits); !cloned) {
        co_return whole_needed(
            fmt::format("a copy of {} failed: {}", utf8_of(source), cloned.error()), transfer,
            std::move(*staging));
      }
      const auto sum = checksum_of(target, file.entry.size);
      if (!sum)
        co_return whole_needed(fmt::format("the copy of {} cannot be read", utf8_of(source)),
                               transfer, std::move(*staging));
      if (sum->count() == file.entry.size && sum->crc() == file.entry.crc) {
        copied = true;
        break;
      }
    }
    if (copied) {
      ++copied_files;
      copied_bytes += file.span.size();
      transfer.count(outside(file.span, have_from));
      if (auto failure = transfer.failure())
        co_return std::unexpected(std::move(*failure));
    } else {
      to_fetch.push_back(&file);
    }
  }

  std::vector<ByteSpan> spans;
  std::uint64_t fetched_bytes = 0;
  for (const auto* file : to_fetch) {
    spans.push_back(file->span);
    fetched_bytes += file->span.size();
  }
  const auto ranges = ranges_to_fetch(spans, have_from, kLargestRange);
  print_line(fmt::format(
      "Installing from the archive's directory: {} files ({} bytes of the archive) copied from "
      "installed deployments, {} files ({} bytes) fetched in {} ranges",
      copied_files, copied_bytes, to_fetch.size(), fetched_bytes, ranges.size()));

  // The decoding threads read each entry's data from the file once its range is in.
  auto source = std::make_shared<ArrivingFile>(tmp_zip, transfer.halted());
  source->complete(tail.total);
  EntryWorkers workers(kDecodingThreads, kMaxWaitingBytes);
  std::ifstream headers(tmp_zip, std::ios::binary);
  std::mutex headers_mutex;
  // Hands the files whose bytes start in [from, end) over: a range holds whole entries but for
  // the part of the last one that came with the directory.
  const auto decode_from = [&](std::uint64_t from, std::uint64_t end) {
    auto file = std::ranges::lower_bound(
        to_fetch, from, {}, [](const PlannedFile* planned) { return planned->span.first; });
    std::vector<EntryJob> batch;
    std::lock_guard lock(headers_mutex);
    for (; file != to_fetch.end() && (*file)->span.first < end; ++file) {
      const EntryInfo& entry = (*file)->entry;
      const auto at = data_offset(headers, entry);
      if (!at || *at + entry.compressed_size > (*file)->span.end) {
        transfer.fall_back(
            fmt::format("entry {} has no local header where the directory says", entry.name));
        return;
      }
      batch.push_back({.raw_name = entry.raw_name,
                       .target = staging->path() / path_from_utf8((*file)->relative),
                       .method = entry.method,
                       .compressed_size = entry.compressed_size,
                       .size = entry.size,
                       .crc = entry.crc,
                       .source = source,
                       .data_offset = *at});
    }
    if (!batch.empty())
      workers.submit(std::move(batch));
  };
  // Files already in with the directory.
  decode_from(have_from, tail.total);

  std::size_t next_range = 0;
  std::mutex ranges_mutex;
  const auto fetch_ranges = [&]() -> asio::awaitable<void> {
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard lock(ranges_mutex);
        if (next_range == ranges.size() || transfer.ended())
          co_return;
        i = next_range++;
      }
      if (!co_await transfer.fetch(ranges[i]))
        co_return;
      decode_from(ranges[i].first, ranges[i].end);
      if (auto failed = workers.error())
        transfer.fail(std::move(*failed));
    }
  };
  {
    using namespace asio::experimental::awaitable_operators;
    co_await (fetch_ranges() && fetch_ranges() && fetch_ranges() && fetch_ranges());
  }
  if (transfer.ended())
    source->abandon();
  auto decoded = workers.wait();
  if (transfer.ended())
    co_return ended_early(transfer, cancel, std::move(*staging));
  if (decoded.error)
    co_return std::unexpected(std::move(*decoded.error));
  if (decoded.fall_back)
    co_return whole_needed("an entry does not hold what the directory says: " + *decoded.fall_back,
                           transfer, std::move(*staging));
  // What no file stands for (folder entries, bytes before the first entry) counts as in too.
  transfer.count(tail.total);
  for (const auto* file : to_fetch) {
    if (file->entry.unix_exec_bits != 0)
      add_exec_bits(staging->path() / path_from_utf8(file->relative), file->entry.unix_exec_bits);
  }
  co_return PlannedDownload{.outcome = Outcome::Installed, .staging = std::move(*staging)};
}

}  // namespace launcher
