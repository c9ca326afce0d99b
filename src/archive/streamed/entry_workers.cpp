#include "archive/streamed/entry_workers.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "archive/codecs/decoded_bytes.hpp"
#include "archive/codecs/stream_decoder.hpp"
#include "archive/zip/entry_writer.hpp"
#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace {

// How much of an entry's data a decoding thread reads from the file at a time.
constexpr std::size_t kReadSize = std::size_t{1} << 20;

struct JobResult {
  std::optional<std::string> error;
  std::optional<std::string> fall_back;
};

// Decodes one entry into its file with the checks of the streamed reader.
JobResult decode(const EntryJob& job, EntryBuffers& buffers, std::vector<unsigned char>& input) {
  const std::uint64_t in_memory_cap = job.source ? 0 : kInMemoryEntryCap;
  const auto decoder =
      make_stream_decoder(job.method, job.compressed_size, job.size, in_memory_cap, buffers);
  if (!decoder)
    return {.fall_back = fmt::format("entry {}: unsupported compression method", job.raw_name)};
  auto file = OutputFile::create(job.target);
  if (!file)
    return {.error = fmt::format("Cannot write file {}: {}", utf8_of(job.target), file.error())};

  DecodedBytes decoded(job.size);
  std::optional<std::string> write_failure;
  const DecodedOutput output = [&](const unsigned char* data,
                                   std::size_t size) -> std::expected<void, std::string> {
    if (!decoded.take(data, size))
      return damaged_data();
    if (auto written = file->write(data, size); !written) {
      write_failure = fmt::format("Cannot write file {}: {}", utf8_of(job.target), written.error());
      return std::unexpected(*write_failure);
    }
    return {};
  };
  const auto push = [&](std::span<const unsigned char> piece) -> JobResult {
    if (decoder->ended())
      return {};  // bytes after the end of the compressed data are padding of the entry
    if (auto pushed = decoder->push(piece, output); !pushed) {
      if (write_failure)
        return {.error = write_failure};
      return {.fall_back = fmt::format("entry {}: {}", job.raw_name, pushed.error())};
    }
    return {};
  };

  if (job.source) {
    ArrivingRange data(*job.source, job.data_offset, job.compressed_size);
    input.resize(kReadSize);
    for (;;) {
      const auto read = data.read(input);
      if (!read) {
        // The archive was abandoned (then nothing counts any more) or ended inside the entry.
        return {.fall_back =
                    fmt::format("entry {}: the archive ends inside its data", job.raw_name)};
      }
      if (*read == 0)
        break;
      if (auto failed = push({input.data(), *read}); failed.error || failed.fall_back)
        return failed;
    }
  } else if (auto failed = push(job.whole); failed.error || failed.fall_back) {
    return failed;
  }
  if (!decoder->ended() && job.method != 0)
    return {.fall_back = fmt::format("entry {}: {}", job.raw_name, kDamagedData)};
  if (decoded.count() != job.size)
    return {.fall_back =
                fmt::format("entry {}: sizes differ from its header or descriptor", job.raw_name)};
  if (decoded.crc() != job.crc)
    return {.fall_back = fmt::format("entry {}: checksum mismatch", job.raw_name)};
  file->start_write_back();
  if (auto closed = file->close(); !closed)
    return {.error = fmt::format("Cannot write file {}: {}", utf8_of(job.target), closed.error())};
  return {};
}

}  // namespace

EntryWorkers::EntryWorkers(unsigned threads, std::size_t max_waiting_bytes)
    : max_waiting_bytes_(max_waiting_bytes) {
  // The files they write belong to the same download as the thread that starts them.
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this, stop = held_file_waits_stop()] {
      const HeldFileWaitsStopOn waits(stop);
      run();
    });
  }
}

EntryWorkers::~EntryWorkers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  for (auto& thread : threads_)
    thread.join();
}

namespace {
// What a waiting batch weighs against the bound: the bytes it holds, and at least this much for
// each entry, so that the queue of entries read from the file, which hold none, is bounded too.
constexpr std::size_t kLeastEntryWeight = 4096;

std::size_t weight(const std::vector<EntryJob>& batch) {
  std::size_t bytes = 0;
  for (const auto& job : batch)
    bytes += std::max(job.whole.size(), kLeastEntryWeight);
  return bytes;
}
}  // namespace

void EntryWorkers::submit(std::vector<EntryJob> batch) {
  if (batch.empty())
    return;
  const std::size_t bytes = weight(batch);
  std::unique_lock lock(mutex_);
  // One batch alone may pass the bound, or a large one could never be queued.
  changed_.wait(lock, [&] {
    return closing_ || queue_.empty() || waiting_bytes_ + bytes <= max_waiting_bytes_;
  });
  if (closing_)
    return;
  waiting_bytes_ += bytes;
  queue_.push_back(std::move(batch));
  lock.unlock();
  changed_.notify_all();
}

EntryWorkers::Outcome EntryWorkers::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
  return outcome_;
}

std::optional<std::string> EntryWorkers::error() const {
  std::lock_guard lock(mutex_);
  return outcome_.error;
}

void EntryWorkers::record(std::optional<std::string> error, std::optional<std::string> fall_back) {
  std::lock_guard lock(mutex_);
  if (error && !outcome_.error)
    outcome_.error = std::move(error);
  if (fall_back && !outcome_.fall_back)
    outcome_.fall_back = std::move(fall_back);
}

void EntryWorkers::run() {
  EntryBuffers buffers;
  std::vector<unsigned char> input;
  for (;;) {
    std::vector<EntryJob> batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      waiting_bytes_ -= weight(batch);
      ++running_;
    }
    changed_.notify_all();
    for (const auto& job : batch) {
      {
        // After a failure the installation is lost anyway: the rest is only taken off the queue.
        std::lock_guard lock(mutex_);
        if (closing_ || outcome_.error || outcome_.fall_back)
          break;
      }
      auto result = decode(job, buffers, input);
      record(std::move(result.error), std::move(result.fall_back));
    }
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    changed_.notify_all();
  }
}

}  // namespace launcher
