/*
 * Keeps the running downloads in one list under a mutex. Cancelling only requests a stop; the
 * entry stays listed until the Registration that add() returned is destroyed.
 */
#include "deployments/downloads_in_progress.hpp"

namespace launcher {

DownloadsInProgress::Registration DownloadsInProgress::add(std::string name) {
  std::lock_guard lock(mutex_);
  running_.push_back({std::move(name), {}});
  // cancel_all() sets closing_ under the same lock, so a download is either reached by its loop or
  // stopped here.
  if (closing_)
    running_.back().stop.request_stop();
  return {this, std::prev(running_.end())};
}

void DownloadsInProgress::cancel_all() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (auto& download : running_)
    download.stop.request_stop();
}

bool DownloadsInProgress::cancel(const std::string& name) {
  std::lock_guard lock(mutex_);
  bool any = false;
  for (auto& download : running_) {
    // request_stop() is true only for the first request, so a second cancel answers false.
    if (download.name == name && download.stop.request_stop())
      any = true;
  }
  return any;
}

DownloadsInProgress::Registration::Registration(Registration&& other) noexcept
    : owner_(other.owner_), entry_(other.entry_), token_(std::move(other.token_)) {
  // Leaves the entry with a single owner, so that it is erased once.
  other.owner_ = nullptr;
}

DownloadsInProgress::Registration::~Registration() {
  if (owner_ == nullptr)
    return;
  std::lock_guard lock(owner_->mutex_);
  owner_->running_.erase(entry_);
}

}  // namespace launcher
