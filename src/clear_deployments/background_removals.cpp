#include "clear_deployments/background_removals.hpp"

#include <fmt/format.h>
#include <asio/post.hpp>

#include <algorithm>
#include <thread>

#include "clear_deployments/tree_removal.hpp"
#include "core/console.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace fs = std::filesystem;

BackgroundRemovals::BackgroundRemovals(HeldFileRetry retry)
    // Two at most, and never every thread of a small runtime (which has one per processor): each
    // holds its thread while it removes a whole folder.
    : retry_(retry), workers_(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 2u)) {}

void BackgroundRemovals::remove(const asio::any_io_executor& executor, RenamedAside folder) {
  std::lock_guard lock(mutex_);
  if (stopped_)
    return;  // `folder` goes here, and its lock with it
  waiting_.push_back(std::move(folder));
  if (running_ < workers_) {
    ++running_;
    asio::post(executor, [self = shared_from_this()] { self->work(); });
  }
}

void BackgroundRemovals::stop() {
  std::deque<RenamedAside> let_go;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    let_go.swap(waiting_);
  }
  idle_.notify_all();
}

void BackgroundRemovals::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
}

bool BackgroundRemovals::stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void BackgroundRemovals::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      lock.unlock();
      idle_.notify_all();
      return;
    }
    RenamedAside folder = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    remove_one(folder);
  }
}

void BackgroundRemovals::remove_one(const RenamedAside& folder) {
  const RemoveItem remove_item = [this](const fs::path& path) {
    return retry_while_held(
        utf8_of(path),
        [&] {
          if (stopped())
            return std::make_error_code(std::errc::operation_canceled);
          return remove_item_from_disk(path);
        },
        retry_);
  };
  if (const auto failed = remove_tree(folder.folder, remove_item)) {
    print_line(
        fmt::format("Erreur lors de la suppression du dossier {} de {}: {}, repris au "
                    "prochain nettoyage",
                    utf8_of(folder.folder), folder.name, failed.message()));
  }
}

}  // namespace launcher
