/*
 * Grants the lock from readers_, writer_ and queue_, all guarded by mutex_. A request that fails
 * try_lock goes to enqueue, which tries again and then parks its waiter until unlock reaches it.
 */
#include "runtime/async_rw_lock.hpp"

#include <vector>

namespace launcher {

bool AsyncRwLock::try_lock(bool writer) {
  if (!queue_.empty() || writer_)
    return false;
  if (writer) {
    if (readers_ != 0)
      return false;
    writer_ = true;
    return true;
  }
  if (readers_ >= kMaxReaders)
    return false;
  ++readers_;
  return true;
}

void AsyncRwLock::enqueue(bool writer, Waiter waiter) {
  {
    std::lock_guard lock(mutex_);
    // The lock may have been freed between the failed attempt and this call.
    if (!try_lock(writer)) {
      queue_.push_back({writer, std::move(waiter)});
      return;
    }
  }
  waiter();
}

void AsyncRwLock::unlock(bool writer) {
  std::vector<Waiter> granted;
  {
    std::lock_guard lock(mutex_);
    if (writer) {
      writer_ = false;
    } else {
      --readers_;
    }
    // For a queue of reader, reader, writer, reader after a writer leaves, both first readers are
    // granted, then the writer stops the loop because readers_ is 2.
    while (!queue_.empty() && !writer_) {
      auto& next = queue_.front();
      if (next.writer) {
        if (readers_ != 0)
          break;
        writer_ = true;
      } else {
        if (readers_ >= kMaxReaders)
          break;
        ++readers_;
      }
      granted.push_back(std::move(next.waiter));
      queue_.pop_front();
    }
  }
  for (auto& waiter : granted)
    waiter();
}

}  // namespace launcher
