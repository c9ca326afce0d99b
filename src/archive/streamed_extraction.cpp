/*
 * Feeds an archive to the streaming extractor from a thread of its own while the file is still
 * growing. The downloading side reports the file's size through arrived(), and run() reads up to
 * that size and passes the bytes on. finish() announces the final size, waits for the thread to
 * end and then lets the extractor complete from the whole file. The mutex guards the sizes, flags
 * and error that both sides share.
 */
#include "archive/streamed_extraction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "core/utf8_path.hpp"

namespace launcher {

namespace {
constexpr std::size_t kReadSize = 1 << 20;
constexpr const char* kStopped = "The extraction was stopped";
// Threads that decode whole Deflate entries beside the one reading the archive.
constexpr unsigned kInflateThreads = 2;
}  // namespace

StreamedExtraction::StreamedExtraction(std::filesystem::path archive_file,
                                       std::filesystem::path folder, std::stop_token stop)
    : archive_file_(std::move(archive_file)),
      zip_(std::move(folder), kInflateThreads),
      stop_(std::move(stop)),
      thread_([this] { run(); }) {}

StreamedExtraction::~StreamedExtraction() {
  {
    // The flag is set under the mutex so that the waiting thread cannot miss it between its test
    // and its sleep. The lock is released before the join because run() takes it on its way out.
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StreamedExtraction::arrived(std::uint64_t size) {
  {
    std::lock_guard lock(mutex_);
    // A late, smaller report cannot take bytes back: 300 followed by 200 stays 300.
    available_ = std::max(available_, size);
  }
  changed_.notify_all();
}

std::optional<std::string> StreamedExtraction::failure() {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<std::uint64_t> StreamedExtraction::wait_for_bytes(std::uint64_t fed) {
  std::unique_lock lock(mutex_);
  const bool woken =
      changed_.wait(lock, stop_, [&] { return abandoned_ || available_ > fed || finishing_; });
  // Finishing alone does not end the reading: with 2,500,000 bytes available and 1,048,576 fed,
  // the remaining 1,451,424 are still handed out. Nothing is returned once all are fed.
  if (!woken || abandoned_ || stop_.stop_requested() || available_ <= fed)
    return std::nullopt;
  return available_ - fed;
}

void StreamedExtraction::run() {
  std::ifstream input(archive_file_, std::ios::binary);
  std::vector<char> buffer(kReadSize);
  std::uint64_t fed = 0;
  std::optional<std::string> failure;
  if (!input)
    failure = fmt::format("Cannot read {}", utf8_of(archive_file_));
  while (!failure) {
    const auto ready = wait_for_bytes(fed);
    if (!ready)
      break;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(*ready, buffer.size()));
    // Asks for no more than was reported, so a short read is an error and not the end of the data.
    if (!input.read(buffer.data(), static_cast<std::streamsize>(size))) {
      failure = fmt::format("Cannot read {}", utf8_of(archive_file_));
      break;
    }
    fed += size;
    auto fed_ok = zip_.feed({reinterpret_cast<const unsigned char*>(buffer.data()), size});
    if (!fed_ok)
      failure = std::move(fed_ok.error());
    else if (zip_.fall_back_reason())
      break;  // the rest of the stream cannot change that: the file will be extracted whole
  }
  std::lock_guard lock(mutex_);
  error_ = std::move(failure);
  thread_done_ = true;
  changed_.notify_all();
}

std::expected<StreamedZipResult, std::string> StreamedExtraction::finish(std::uint64_t size) {
  {
    std::unique_lock lock(mutex_);
    available_ = std::max(available_, size);
    finishing_ = true;
  }
  changed_.notify_all();
  {
    std::unique_lock lock(mutex_);
    // This wait needs no stop token: a stop wakes the reading thread, which then sets
    // thread_done_.
    changed_.wait(lock, [&] { return thread_done_; });
    if (error_)
      return std::unexpected(*error_);
  }
  // A stopped thread ends without an error, possibly with part of the archive unfed, so this must
  // be tested before the extractor is asked to finish.
  if (stop_.stop_requested())
    return std::unexpected(std::string(kStopped));
  return zip_.finish(archive_file_);
}

}  // namespace launcher
