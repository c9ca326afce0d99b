/*
 * Turns received pieces into progress events. add() keeps two counts: moved_ takes every byte and
 * feeds the speed, while downloaded_ holds the furthest point reached and feeds the percentage, so
 * bytes sent again raise the first but not the second.
 */
#include "deployments/download_progress.hpp"

#include <algorithm>
#include <cmath>

namespace launcher {

namespace {
constexpr auto kSpeedWindow = std::chrono::seconds(5);
constexpr auto kFirstMeasure = std::chrono::seconds(1);
constexpr auto kSampleSpacing = std::chrono::milliseconds(200);
}  // namespace

DownloadProgress::DownloadProgress(std::uint64_t total, Clock::time_point start)
    : total_(total), start_(start) {
  // Seeds the deque so that front() and back() always find a sample; measure() never trims it
  // below two.
  samples_.push_back({start, 0});
}

std::optional<Progress> DownloadProgress::add(std::uint64_t piece_size, std::uint64_t received,
                                              Clock::time_point now) {
  moved_ += piece_size;
  measure(now);
  downloaded_ = std::max(downloaded_, std::min(received, total_));
  if (total_ == 0)
    return std::nullopt;  // nothing announced: no percentage to show
  // 995 of 1000 bytes is 99.5 and rounds to 100, so the last event may come before the last byte.
  const double ratio = static_cast<double>(downloaded_ * 100) / static_cast<double>(total_);
  const auto percent = static_cast<std::uint32_t>(std::round(ratio));
  if (percent <= last_percent_)
    return std::nullopt;
  last_percent_ = percent;
  Progress event{downloaded_, total_, percent};
  if (const auto rate = speed(now); rate && *rate > 0) {
    event.bytes_per_second = rate;
    // Rounds up: 1000 bytes left at 300 a second give 1299 / 300 = 4 seconds.
    event.seconds_left = (total_ - downloaded_ + *rate - 1) / *rate;
  }
  return event;
}

void DownloadProgress::measure(Clock::time_point now) {
  if (now - samples_.back().at >= kSampleSpacing)
    samples_.push_back({now, moved_});
  // Keeps one sample at or before the window's start, so the average spans the whole window.
  while (samples_.size() > 2 && now - samples_[1].at >= kSpeedWindow)
    samples_.pop_front();
}

std::optional<std::uint64_t> DownloadProgress::speed(Clock::time_point now) const {
  if (now - start_ < kFirstMeasure)
    return std::nullopt;
  const Sample& oldest = samples_.front();
  const double seconds = std::chrono::duration<double>(now - oldest.at).count();
  if (seconds <= 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(static_cast<double>(moved_ - oldest.bytes) / seconds);
}

}  // namespace launcher
