#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>

namespace launcher {

// A file that is still being written, from its start onwards, and the threads that read it as it
// grows: the writer says how far the file goes, a reader waits until the bytes it wants are
// there. Readers never see a byte the writer has not announced.
//
// complete() says that no more will come; abandon() (or a stop requested through `stop`) makes
// every waiting and later wait answer at once with nothing, so that the readers end.
class ArrivingFile {
 public:
  ArrivingFile(std::filesystem::path path, std::stop_token stop);

  const std::filesystem::path& path() const { return path_; }

  void arrived(std::uint64_t size);   // the first `size` bytes are in the file
  void complete(std::uint64_t size);  // and the file ends there
  void abandon();

  // Waits until the file holds more than `offset` bytes and answers how many it holds; nothing
  // when it never will (it is complete before `offset`, abandoned or stopped).
  std::optional<std::uint64_t> wait_past(std::uint64_t offset);

 private:
  std::filesystem::path path_;
  std::stop_token stop_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t available_ = 0;
  bool complete_ = false;
  bool abandoned_ = false;
};

// Reads a range of an ArrivingFile as it arrives, through a handle of its own.
class ArrivingRange {
 public:
  ArrivingRange(ArrivingFile& file, std::uint64_t offset, std::uint64_t size);

  // The next bytes of the range, at most buffer.size(), once they are in the file: how many were
  // read, 0 at the end of the range; nothing when they never will be there or cannot be read.
  std::optional<std::size_t> read(std::span<unsigned char> buffer);

 private:
  ArrivingFile& file_;
  std::ifstream input_;
  std::uint64_t next_;
  std::uint64_t end_;
};

}  // namespace launcher
