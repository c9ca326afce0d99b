#pragma once

#include <cstdint>
#include <optional>

#include "core/wire_types.hpp"

namespace launcher {

// Counts the bytes of a download against its announced size and decides when the page hears of
// it: only when the whole per cent, rounded half away from zero, rises. So at most 100 events go
// out, their percent strictly rising, and `downloaded` never passes `total`.
class DownloadProgress {
 public:
  explicit DownloadProgress(std::uint64_t total) : total_(total) {}

  // Accounts for one received piece; the event to send, if the percentage rose.
  std::optional<Progress> add(std::uint64_t piece_size);

 private:
  std::uint64_t total_;
  std::uint64_t downloaded_ = 0;
  std::uint32_t last_percent_ = 0;
};

}  // namespace launcher
