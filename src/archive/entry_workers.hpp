#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace launcher {

// The compressed bytes of one entry on their way from the reader to the thread that decodes them.
// Bounded: push() waits while the decoding thread is behind by the bound.
class ByteChannel {
 public:
  explicit ByteChannel(std::size_t bound) : bound_(bound) {}

  // False once the receiver gave up: the rest of the entry is not wanted.
  bool push(std::span<const unsigned char> bytes);
  void close();  // the entry's data is complete
  // The next bytes, in order; empty once the channel is closed and drained.
  std::vector<unsigned char> pop();
  void give_up();  // the receiver wants no more: push() returns at once from now on

 private:
  std::size_t bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<unsigned char>> pieces_;
  std::size_t held_ = 0;
  bool closed_ = false;
  bool given_up_ = false;
};

// One entry for the decoding threads: its data either gathered whole or arriving through a
// channel.
struct EntryJob {
  std::string raw_name;  // for the texts
  std::filesystem::path target;
  std::uint16_t method = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::vector<unsigned char> whole;     // a Deflate entry within the in-memory cap
  std::shared_ptr<ByteChannel> stream;  // any other entry of known sizes
};

// Decodes entries on threads of their own and writes them to their files, so that the reader of
// an arriving archive only parses its records and hands the data over: entries are decoded side by
// side, a large one in one thread while the small ones that follow go through the others. The
// bytes of whole entries waiting in the queue are bounded: submit() waits while they pass it.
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

  void submit(EntryJob job);

  struct Outcome {
    std::optional<std::string> error;      // the first file that could not be written
    std::optional<std::string> fall_back;  // the first entry that did not decode as announced
  };
  // Waits until every submitted job is done; the channels of streamed jobs must be closed.
  Outcome wait();
  // The error so far, if any: the installation has failed.
  std::optional<std::string> error() const;

 private:
  void run();
  void record(std::optional<std::string> error, std::optional<std::string> fall_back);

  std::size_t max_waiting_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<EntryJob> queue_;
  std::size_t waiting_bytes_ = 0;
  std::size_t running_ = 0;
  bool closing_ = false;
  Outcome outcome_;
  std::vector<std::thread> threads_;
};

}  // namespace launcher
