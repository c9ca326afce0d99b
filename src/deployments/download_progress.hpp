#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "core/wire_types.hpp"

namespace launcher {

// Hears of a download's progress, on the HTTP client's thread, each time the whole per cent rises.
// Returning false stops the download.
using ProgressReport = std::function<bool(const Progress&)>;

// Counts the bytes of a download against its announced size and decides when the page hears of
// it: only when the whole per cent, rounded half away from zero, rises. So at most 100 events go
// out, their percent strictly rising, and `downloaded` never passes `total` nor falls back, even
// when a transfer starts over from the first byte.
//
// Once the transfer has run for a second, events also carry the speed, averaged over the last
// five seconds, and the time left at that speed; a shorter measure says little.
class DownloadProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DownloadProgress(std::uint64_t total, Clock::time_point start = Clock::now());

  // Accounts for one received piece, after which the archive holds `received` bytes (fewer than
  // before when the server sent it again from the start). The event to send, if the percentage
  // rose.
  std::optional<Progress> add(std::uint64_t piece_size, std::uint64_t received,
                              Clock::time_point now = Clock::now());

  // The archive is sent again from its start, announced with `total` bytes.
  void start_over(std::uint64_t total) { total_ = total; }

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes;  // every byte received by then, repeated ones included
  };
  void measure(Clock::time_point now);
  std::optional<std::uint64_t> speed(Clock::time_point now) const;

  std::uint64_t total_;
  std::uint64_t downloaded_ = 0;
  std::uint32_t last_percent_ = 0;
  Clock::time_point start_;
  std::uint64_t moved_ = 0;     // bytes received, for the speed
  std::deque<Sample> samples_;  // oldest first, a few per second
};

}  // namespace launcher
