#include "deployments/cancellable_wait.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace launcher {

namespace {
constexpr auto kCancelCheck = std::chrono::milliseconds(100);
}  // namespace

asio::awaitable<void> wait_unless_cancelled(std::chrono::milliseconds delay,
                                            const std::stop_token& cancel) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const auto end = std::chrono::steady_clock::now() + delay;
  while (!cancel.stop_requested() && std::chrono::steady_clock::now() < end) {
    timer.expires_after(std::min<std::chrono::steady_clock::duration>(
        kCancelCheck, end - std::chrono::steady_clock::now()));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace launcher
