#pragma once

#include <asio/any_io_executor.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "clear_deployments/rename_aside.hpp"
#include "platform/held_file_retry.hpp"

namespace launcher {

// The removal of the deployments that clean-ups took out of their place, behind the clean-up's
// answer, so that the page shows its list without waiting for the disk. Folders are removed on
// the task runtime in the order handed over, a few at a time so that the other tasks keep their
// threads. A file held by another program is waited for within `retry` (the install's bound); a
// folder that still cannot be removed is reported as a line and left, hidden, to the next
// clean-up. One per process, shared by its clean-up runs; the close stops it (stop), and what it
// leaves is swept by the next run as a kill's leftovers are.
class BackgroundRemovals : public std::enable_shared_from_this<BackgroundRemovals> {
 public:
  explicit BackgroundRemovals(HeldFileRetry retry = kHeldFileRetry);
  BackgroundRemovals(const BackgroundRemovals&) = delete;
  BackgroundRemovals& operator=(const BackgroundRemovals&) = delete;

  // Removes `folder` with everything in it on `executor`, then lets its owner lock go. Once
  // stopped, the folder is let go at once, for the next run.
  void remove(const asio::any_io_executor& executor, RenamedAside folder);

  // The close: no further item is removed, the removals under way stop at their next item, and
  // every folder not removed is let go.
  void stop();

  // Waits until every folder handed over has been removed or let go.
  void wait_until_idle();

 private:
  void work();
  [[nodiscard]] bool stopped();
  void remove_one(const RenamedAside& folder);

  HeldFileRetry retry_;
  unsigned workers_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<RenamedAside> waiting_;
  unsigned running_ = 0;
  bool stopped_ = false;
};

}  // namespace launcher
