/*
 * Decodes archive entries into files on several threads, fed from a queue bounded by the bytes
 * waiting in it. A submitted job carries its compressed data whole or has a ByteChannel that
 * delivers it in pieces while the job runs. Each worker takes a job, decodes and checks it, and
 * records the first error and the first reason to fall back; after either, jobs are taken off the
 * queue without being decoded. Waiting threads sleep on condition variables, so each change they
 * wait for is made under the lock and then announced.
 */
#include "archive/entry_workers.hpp"

#include <fmt/format.h>
#include <libdeflate.h>

#include "archive/entry_writer.hpp"
#include "archive/stream_decoder.hpp"
#include "core/utf8_path.hpp"
#include "platform/output_file.hpp"

namespace launcher {

bool ByteChannel::push(std::span<const unsigned char> bytes) {
  std::unique_lock lock(mutex_);
  // One piece alone may pass the bound, or a piece larger than it could never go through.
  changed_.wait(lock, [&] { return given_up_ || held_ == 0 || held_ + bytes.size() <= bound_; });
  if (given_up_)
    return false;
  // A piece must not be empty, because the reader takes an empty result from pop() as the end of
  // the data.
  pieces_.emplace_back(bytes.begin(), bytes.end());
  held_ += bytes.size();
  lock.unlock();
  // Writers and the reader wait on the same condition variable, so waking just one thread could
  // pick one that still cannot go on.
  changed_.notify_all();
  return true;
}

void ByteChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

std::vector<unsigned char> ByteChannel::pop() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !pieces_.empty() || closed_ || given_up_; });
  // Pieces queued before close() are still handed out; an empty result means closed and drained,
  // or given up.
  if (pieces_.empty() || given_up_)
    return {};
  std::vector<unsigned char> piece = std::move(pieces_.front());
  pieces_.pop_front();
  held_ -= piece.size();
  lock.unlock();
  changed_.notify_all();
  return piece;
}

// Called when the reading side stops early: it drops what is queued and wakes a push() waiting for
// room, which then returns false instead of waiting for a reader that is gone.
void ByteChannel::give_up() {
  {
    std::lock_guard lock(mutex_);
    given_up_ = true;
    pieces_.clear();
    held_ = 0;
  }
  changed_.notify_all();
}

namespace {

// Neither field is set on success. A failure of the target file goes in error, a problem with the
// entry's data or method in fall_back.
struct JobResult {
  std::optional<std::string> error;
  std::optional<std::string> fall_back;
};

// Decodes one entry into its file with the checks of the streamed reader.
JobResult decode(const EntryJob& job, EntryBuffers& buffers) {
  // With a cap of 0, streamed data is decoded as it arrives instead of being gathered first.
  const std::uint64_t in_memory_cap = job.stream ? 0 : kInMemoryEntryCap;
  const auto decoder =
      make_stream_decoder(job.method, job.compressed_size, job.size, in_memory_cap, buffers);
  if (!decoder)
    return {.fall_back = fmt::format("entry {}: unsupported compression method", job.raw_name)};
  // Created only once a decoder exists, so an unsupported method does not touch the target.
  auto file = OutputFile::create(job.target);
  if (!file)
    return {.error = fmt::format("Cannot write file {}: {}", utf8_of(job.target), file.error())};

  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  // The decoder passes on an output error as a plain string, just like its own, so this records
  // that the file and not the data was at fault.
  std::optional<std::string> write_failure;
  const DecodedOutput output = [&](const unsigned char* data,
                                   std::size_t size) -> std::expected<void, std::string> {
    produced += size;
    crc = libdeflate_crc32(crc, data, size);
    if (auto written = file->write(data, size); !written) {
      write_failure = fmt::format("Cannot write file {}: {}", utf8_of(job.target), written.error());
      return std::unexpected(*write_failure);
    }
    return {};
  };
  const auto push = [&](std::span<const unsigned char> piece) -> JobResult {
    if (decoder->ended())
      return {};  // bytes after the end of the compressed data are padding of the entry
    if (auto decoded = decoder->push(piece, output); !decoded) {
      if (write_failure)
        return {.error = write_failure};
      return {.fall_back = fmt::format("entry {}: {}", job.raw_name, decoded.error())};
    }
    return {};
  };

  if (job.stream) {
    for (auto piece = job.stream->pop(); !piece.empty(); piece = job.stream->pop()) {
      if (auto failed = push(piece); failed.error || failed.fall_back) {
        // Releases the thread that may be blocked pushing further pieces of this entry.
        job.stream->give_up();
        return failed;
      }
    }
  } else if (auto failed = push(job.whole); failed.error || failed.fall_back) {
    return failed;
  }
  // Stored data never marks an end, so for it only the size and checksum below can show that bytes
  // are missing.
  if (!decoder->ended() && job.method != 0)
    return {.fall_back = fmt::format("entry {}: damaged compressed data", job.raw_name)};
  if (produced != job.size)
    return {.fall_back =
                fmt::format("entry {}: sizes differ from its header or descriptor", job.raw_name)};
  if (crc != job.crc)
    return {.fall_back = fmt::format("entry {}: checksum mismatch", job.raw_name)};
  // Closed explicitly so that a failure reported only at this point still counts as a write error.
  if (auto closed = file->close(); !closed)
    return {.error = fmt::format("Cannot write file {}: {}", utf8_of(job.target), closed.error())};
  return {};
}

}  // namespace

EntryWorkers::EntryWorkers(unsigned threads, std::size_t max_waiting_bytes)
    : max_waiting_bytes_(max_waiting_bytes) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { run(); });
}

EntryWorkers::~EntryWorkers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Jobs that no worker will take any more must release whoever is feeding their channels.
    for (auto& job : queue_) {
      if (job.stream)
        job.stream->give_up();
    }
    queue_.clear();
  }
  changed_.notify_all();
  // A job already running is finished first, so its channel has to be closed or given up for the
  // join to return.
  for (auto& thread : threads_)
    thread.join();
}

void EntryWorkers::submit(EntryJob job) {
  std::unique_lock lock(mutex_);
  // One whole entry alone may pass the bound, or a large one could never be queued.
  changed_.wait(lock, [&] {
    // With a bound of 100 and 80 bytes waiting, a job of 30 waits until at most 70 remain. A job
    // without whole data adds nothing to the sum.
    return closing_ || queue_.empty() || waiting_bytes_ + job.whole.size() <= max_waiting_bytes_;
  });
  if (closing_)
    return;
  // Counted before the move, which may leave job.whole empty.
  waiting_bytes_ += job.whole.size();
  queue_.push_back(std::move(job));
  lock.unlock();
  changed_.notify_all();
}

EntryWorkers::Outcome EntryWorkers::wait() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough, as the last jobs may still be decoding. run() dequeues a job and
  // raises running_ under one lock, so a job is never missing from both.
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
  // One set for each thread, used without locking and outliving the decoder of every job.
  EntryBuffers buffers;
  for (;;) {
    EntryJob job;
    bool lost = false;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty())
        return;
      job = std::move(queue_.front());
      queue_.pop_front();
      waiting_bytes_ -= job.whole.size();
      ++running_;
      // After a failure the installation is lost anyway: the jobs are only taken off the queue.
      lost = outcome_.error.has_value() || outcome_.fall_back.has_value();
    }
    // Taking the job lowered waiting_bytes_, which may let a blocked submit() go on.
    changed_.notify_all();
    if (lost) {
      if (job.stream)
        job.stream->give_up();
    } else {
      auto result = decode(job, buffers);
      // Recorded before running_ drops, so that wait() cannot return without this job's result.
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
