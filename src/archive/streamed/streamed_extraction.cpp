/*
 * Feeds a growing archive to the ZIP parser from one thread, with `fed` as both the count of bytes
 * consumed and the next read position. The writer's calls only move the limit in the shared
 * ArrivingFile, which wakes that thread. It leaves its result under the mutex, and finish() waits
 * for this before using the parser, so parsing and the final check never overlap.
 */
#include "archive/streamed/streamed_extraction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"

namespace launcher {

namespace {
constexpr std::size_t kReadSize = 1 << 20;
constexpr const char* kStopped = "The extraction was stopped";
// Threads that decode entries beside the one reading the archive.
constexpr unsigned kInflateThreads = 2;
}  // namespace

StreamedExtraction::StreamedExtraction(std::filesystem::path archive_file,
                                       std::filesystem::path folder, std::stop_token stop)
    : archive_(std::make_shared<ArrivingFile>(std::move(archive_file), stop)),
      zip_(std::move(folder), kInflateThreads, archive_),
      stop_(std::move(stop)),
      thread_([this] { run(); }) {}

StreamedExtraction::~StreamedExtraction() {
  // Must precede the join: without finish(), the thread may be waiting for bytes that never come.
  archive_->abandon();
  thread_.join();
}

void StreamedExtraction::arrived(std::uint64_t size) {
  archive_->arrived(size);
}

std::optional<std::string> StreamedExtraction::failure() {
  {
    std::lock_guard lock(mutex_);
    if (error_)
      return error_;
  }
  return zip_.decoding_error();
}

void StreamedExtraction::run() {
  const HeldFileWaitsStopOn waits(stop_);
  std::ifstream input(archive_->path(), std::ios::binary);
  std::vector<char> buffer(kReadSize);
  std::uint64_t fed = 0;
  std::optional<std::string> failure;
  if (!input)
    failure = fmt::format("Cannot read {}", utf8_of(archive_->path()));
  while (!failure) {
    const auto available = archive_->wait_past(fed);
    // Complete, abandoned and stopped all end here without an error; finish() tells a stop apart
    // by asking the token.
    if (!available)
      break;
    // With 2.5 MiB announced and nothing fed, the reads are 1 MiB, 1 MiB and 0.5 MiB.
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(*available - fed, buffer.size()));
    if (!input.read(buffer.data(), static_cast<std::streamsize>(size))) {
      failure = fmt::format("Cannot read {}", utf8_of(archive_->path()));
      break;
    }
    fed += size;
    auto fed_ok = zip_.feed({reinterpret_cast<const unsigned char*>(buffer.data()), size});
    if (!fed_ok) {
      failure = std::move(fed_ok.error());
      break;
    }
    if (zip_.fall_back_reason())
      break;  // the rest of the stream cannot change that: the file will be extracted whole
    // The data of an entry that a decoding thread reads itself is not read here.
    auto passed = zip_.pass_over_data();
    if (!passed) {
      failure = std::move(passed.error());
    } else if (*passed > 0) {
      // This may go beyond what has arrived: 3 MiB fed and 40 MiB passed make 43 MiB, and
      // wait_past() then holds until the file is longer.
      fed += *passed;
      input.seekg(static_cast<std::streamoff>(fed));
    }
  }
  std::lock_guard lock(mutex_);
  error_ = std::move(failure);
  thread_done_ = true;
  changed_.notify_all();
}

std::expected<StreamedZipResult, std::string> StreamedExtraction::finish(std::uint64_t size) {
  archive_->complete(size);
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return thread_done_; });
    if (error_)
      return std::unexpected(*error_);
  }
  if (stop_.stop_requested())
    return std::unexpected(std::string(kStopped));
  return zip_.finish(archive_->path());
}

}  // namespace launcher
