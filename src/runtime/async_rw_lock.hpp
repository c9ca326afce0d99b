#pragma once

#include <asio/awaitable.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "runtime/resume_from_callback.hpp"

namespace launcher {

// An asynchronous reader-writer lock: many readers at once (at most kMaxReaders) or one writer.
// A coroutine that has to wait is suspended, not a blocked thread.
//
// Waiters are served first come, first served: a request that finds earlier requests waiting
// queues behind them, and when the lock frees up the head of the queue is granted, together with
// every reader directly behind it. So a writer is never starved by a stream of readers, a reader
// never by a stream of writers, and two writers get the lock in the order they asked for it.
class AsyncRwLock {
 public:
  static constexpr std::uint32_t kMaxReaders = (1u << 29) - 1;

  AsyncRwLock() = default;
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  // Holds one side of the lock until destroyed (or release()d), on every path.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), writer_(other.writer_) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
        writer_ = other.writer_;
      }
      return *this;
    }
    ~Guard() { release(); }

    void release() {
      if (auto* lock = std::exchange(lock_, nullptr))
        lock->unlock(writer_);
    }
    bool owns_lock() const { return lock_ != nullptr; }

   private:
    friend class AsyncRwLock;
    Guard(AsyncRwLock* lock, bool writer) : lock_(lock), writer_(writer) {}
    AsyncRwLock* lock_ = nullptr;
    bool writer_ = false;
  };

  asio::awaitable<Guard> read() { return acquire(false); }
  asio::awaitable<Guard> write() { return acquire(true); }

  // A grant handed to a waiting coroutine; called once, outside the lock's mutex.
  using Waiter = std::move_only_function<void()>;

 private:
  asio::awaitable<Guard> acquire(bool writer);
  bool try_lock(bool writer);  // caller holds mutex_
  void enqueue(bool writer, Waiter waiter);
  void unlock(bool writer);

  struct Pending {
    bool writer;
    Waiter waiter;
  };

  std::mutex mutex_;
  std::uint32_t readers_ = 0;
  bool writer_ = false;
  std::deque<Pending> queue_;
};

// A value that is reached only through an AsyncRwLock: read() gives shared const access, write()
// gives exclusive access. The value itself does no locking.
template <typename T>
class AsyncRwLocked {
 public:
  explicit AsyncRwLocked(std::unique_ptr<T> value) : value_(std::move(value)) {}

  template <typename Ref>
  class Access {
   public:
    Ref& operator*() const { return *value_; }
    Ref* operator->() const { return value_; }

   private:
    friend class AsyncRwLocked;
    Access(AsyncRwLock::Guard guard, Ref* value) : guard_(std::move(guard)), value_(value) {}
    AsyncRwLock::Guard guard_;
    Ref* value_;
  };

  asio::awaitable<Access<const T>> read() {
    auto guard = co_await lock_.read();
    co_return Access<const T>(std::move(guard), value_.get());
  }
  asio::awaitable<Access<T>> write() {
    auto guard = co_await lock_.write();
    co_return Access<T>(std::move(guard), value_.get());
  }

 private:
  std::unique_ptr<T> value_;
  AsyncRwLock lock_;
};

inline asio::awaitable<AsyncRwLock::Guard> AsyncRwLock::acquire(bool writer) {
  {
    std::lock_guard lock(mutex_);
    if (try_lock(writer))
      co_return Guard(this, writer);
  }
  // The grant updates the lock's state before the waiter resumes, so on resumption it holds it.
  co_await resume_from_callback<void()>(
      [this, writer](auto resume) { enqueue(writer, std::move(resume)); });
  co_return Guard(this, writer);
}

}  // namespace launcher
