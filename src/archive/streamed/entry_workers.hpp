#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/streamed/arriving_file.hpp"

namespace launcher {

// One entry for the decoding threads: its data either gathered whole by the reader, or read by the
// decoding thread itself from the archive file as it arrives.
struct EntryJob {
  std::string raw_name;  // for the texts
  std::filesystem::path target;
  std::uint16_t method = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::vector<unsigned char> whole;      // an entry within the in-memory cap
  std::shared_ptr<ArrivingFile> source;  // any other entry of known sizes: its data is there,
  std::uint64_t data_offset = 0;         // from this offset on
};

// Decodes entries on threads of their own and writes them to their files, so that the reader of
// an arriving archive only parses its records and hands the entries over: entries are decoded side
// by side, a large one in one thread (reading its data from the file, while the reader passes over
// it) and the small ones in the others. Entries come in batches, so that a thread is woken once
// for many small files. What waits in the queue is bounded (the bytes of whole entries, and a
// least weight for each entry): submit() waits while it passes the bound.
//
// Two kinds of trouble are told apart, as the streamed reader does: data that does not decode to
// the announced size and checksum is a disagreement (the archive is to be extracted again from the
// file), a file that cannot be written is an error of the installation.
class EntryWorkers {
 public:
  EntryWorkers(unsigned threads, std::size_t max_waiting_bytes);
  ~EntryWorkers();  // gives up the waiting jobs and lets the running ones end
  EntryWorkers(const EntryWorkers&) = delete;
  EntryWorkers& operator=(const EntryWorkers&) = delete;

  void submit(std::vector<EntryJob> batch);

  struct Outcome {
    std::optional<std::string> error;      // the first file that could not be written
    std::optional<std::string> fall_back;  // the first entry that did not decode as announced
  };
  // Waits until every submitted job is done.
  Outcome wait();
  // The error so far, if any: the installation has failed.
  std::optional<std::string> error() const;

 private:
  void run();
  void record(std::optional<std::string> error, std::optional<std::string> fall_back);

  std::size_t max_waiting_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<EntryJob>> queue_;
  std::size_t waiting_bytes_ = 0;
  std::size_t running_ = 0;
  bool closing_ = false;
  Outcome outcome_;
  std::vector<std::thread> threads_;
};

}  // namespace launcher
