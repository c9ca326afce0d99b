#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/async_rw_lock.hpp"

namespace launcher {
namespace {

// On one thread the order of grants is fully determined: a writer that asks while a reader holds
// the lock waits, a reader that asks after that writer queues behind it, and readers that hold
// the lock together do not wait for each other.
TEST(AsyncRwLock, GrantsInArrivalOrderAndSharesReads) {
  asio::io_context io;
  AsyncRwLock lock;
  std::vector<std::string> log;
  AsyncRwLock::Guard first_read;
  AsyncRwLock::Guard second_read;

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        first_read = co_await lock.read();
        second_read = co_await lock.read();  // shared: no wait
        log.emplace_back("two readers");
      },
      asio::detached);
  io.run();
  io.restart();

  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        log.emplace_back("writer in");
        co_await asio::post(io, asio::use_awaitable);
        log.emplace_back("writer out");
      },
      asio::detached);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.read();
        log.emplace_back("late reader");
      },
      asio::detached);
  io.poll();
  EXPECT_EQ(log, (std::vector<std::string>{"two readers"}));

  first_read.release();
  io.poll();
  EXPECT_EQ(log.size(), 1u) << "the writer must wait for the second reader too";
  second_read.release();
  io.run();
  EXPECT_EQ(log,
            (std::vector<std::string>{"two readers", "writer in", "writer out", "late reader"}));
}

TEST(AsyncRwLock, ReleasedWhenTheHolderFails) {
  asio::io_context io;
  AsyncRwLock lock;
  bool failed = false;
  bool later_writer_ran = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        throw std::runtime_error("body failed");
      },
      [&](const std::exception_ptr& error) { failed = error != nullptr; });
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto guard = co_await lock.write();
        later_writer_ran = true;
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(failed);
  EXPECT_TRUE(later_writer_ran);
}

// Many tasks on a thread pool, each suspending while it holds the write side: none overlaps,
// and no update is lost.
TEST(AsyncRwLock, WritersExcludeEachOtherAcrossThreads) {
  asio::thread_pool pool(4);
  AsyncRwLock lock;
  int counter = 0;  // deliberately not atomic: the lock guards it
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    asio::co_spawn(
        pool,
        [&]() -> asio::awaitable<void> {
          auto guard = co_await lock.write();
          if (inside.fetch_add(1) != 0)
            ++overlaps;
          const int seen = counter;
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          counter = seen + 1;
          inside.fetch_sub(1);
        },
        asio::detached);
  }
  pool.join();
  EXPECT_EQ(counter, kTasks);
  EXPECT_EQ(overlaps.load(), 0);
}

}  // namespace
}  // namespace launcher
