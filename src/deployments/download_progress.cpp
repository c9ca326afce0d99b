#include "deployments/download_progress.hpp"

#include <algorithm>
#include <cmath>

namespace launcher {

std::optional<Progress> DownloadProgress::add(std::uint64_t piece_size) {
  downloaded_ = std::min(downloaded_ + piece_size, total_);
  if (total_ == 0)
    return std::nullopt;  // nothing announced: no percentage to show
  const double ratio = static_cast<double>(downloaded_ * 100) / static_cast<double>(total_);
  const auto percent = static_cast<std::uint32_t>(std::round(ratio));
  if (percent <= last_percent_)
    return std::nullopt;
  last_percent_ = percent;
  return Progress{downloaded_, total_, percent};
}

}  // namespace launcher
