/*
 * Lets threads read a file while it is still being written. The writer's reports raise a byte
 * count under the mutex and wake the waiting readers; ArrivingRange asks wait_past before each
 * read, so it stays within the announced bytes.
 */
#include "archive/streamed/arriving_file.hpp"

#include <algorithm>

namespace launcher {

ArrivingFile::ArrivingFile(std::filesystem::path path, std::stop_token stop)
    : path_(std::move(path)), stop_(std::move(stop)) {}

void ArrivingFile::arrived(std::uint64_t size) {
  {
    std::lock_guard lock(mutex_);
    // The maximum keeps a late, smaller report from taking announced bytes back.
    available_ = std::max(available_, size);
  }
  changed_.notify_all();
}

void ArrivingFile::complete(std::uint64_t size) {
  {
    std::lock_guard lock(mutex_);
    available_ = std::max(available_, size);
    complete_ = true;
  }
  changed_.notify_all();
}

void ArrivingFile::abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
}

std::optional<std::uint64_t> ArrivingFile::wait_past(std::uint64_t offset) {
  std::unique_lock lock(mutex_);
  const bool woken =
      changed_.wait(lock, stop_, [&] { return abandoned_ || available_ > offset || complete_; });
  // abandoned_ wins even over bytes already there; a complete file ending at or before `offset`
  // also gives nothing.
  if (!woken || abandoned_ || available_ <= offset)
    return std::nullopt;
  return available_;
}

ArrivingRange::ArrivingRange(ArrivingFile& file, std::uint64_t offset, std::uint64_t size)
    : file_(file), input_(file.path(), std::ios::binary), next_(offset), end_(offset + size) {
  input_.seekg(static_cast<std::streamoff>(offset));
}

std::optional<std::size_t> ArrivingRange::read(std::span<unsigned char> buffer) {
  if (next_ == end_)
    return 0;
  const auto available = file_.wait_past(next_);
  if (!available || !input_)
    return std::nullopt;
  // With next_ at 120, end_ at 150 and 140 bytes available, 20 are ready and a 16-byte buffer
  // takes 16.
  const std::uint64_t ready = std::min(*available, end_) - next_;
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(ready, buffer.size()));
  if (!input_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(size)))
    return std::nullopt;
  next_ += size;
  return size;
}

}  // namespace launcher
