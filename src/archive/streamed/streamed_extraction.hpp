#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "archive/streamed/arriving_file.hpp"
#include "archive/streamed/streamed_zip.hpp"

namespace launcher {

// Extracts a ZIP archive into `folder` while the archive is still being written to `archive_file`:
// a thread of its own reads each record once the writer says it is in the file and feeds it to a
// StreamedZip (see there for the rules and the check against the central directory), whose
// decoding threads read the data of large entries from the file themselves. The file is the only
// buffer, so memory stays flat however far the extraction lags behind the writer, and the writer
// never waits for it.
//
// The writer calls arrived() after each write, from any one thread; finish() once the archive is
// whole. A stop requested through `stop` ends the threads at their next piece; finish() then
// answers the error "The extraction was stopped". The folder is never removed here: it is its
// owner's.
class StreamedExtraction {
 public:
  StreamedExtraction(std::filesystem::path archive_file, std::filesystem::path folder,
                     std::stop_token stop);
  ~StreamedExtraction();  // ends the threads, leaving the folder as it is
  StreamedExtraction(const StreamedExtraction&) = delete;
  StreamedExtraction& operator=(const StreamedExtraction&) = delete;

  // The first `size` bytes of the archive are in the file.
  void arrived(std::uint64_t size);

  // Set once the extraction failed for good (a file that cannot be written, the disk full): the
  // rest of the download is of no use.
  std::optional<std::string> failure();

  // The archive is whole, with `size` bytes: waits until the thread has fed them all (or gave up
  // on the stream), then matches the central directory as StreamedZip::finish does.
  [[nodiscard]] std::expected<StreamedZipResult, std::string> finish(std::uint64_t size);

 private:
  void run();

  std::shared_ptr<ArrivingFile> archive_;
  StreamedZip zip_;
  std::stop_token stop_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool thread_done_ = false;
  std::optional<std::string> error_;

  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace launcher
