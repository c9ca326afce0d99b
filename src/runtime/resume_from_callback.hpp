#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <tuple>
#include <utility>

namespace launcher {

// Suspends the calling coroutine until a callback-style operation reports back, without holding a
// worker thread while it waits:
//
//   bool yes = co_await resume_from_callback<void(bool)>(
//       [&](auto resume) { prompt.ask(title, text, std::move(resume)); });
//
// `start` receives `resume`, a move-only function to call exactly once, from any thread, with the
// values of `Signature`. The coroutine then continues on its own executor (never inside `resume`),
// and that executor counts the operation as outstanding work until then, so a runtime that is
// joined waits for it.
template <typename Signature, typename Start>
auto resume_from_callback(Start start) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
      [start = std::move(start)](auto handler) mutable {
        auto work = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        start([handler = std::move(handler), work = std::move(work)](auto&&... values) mutable {
          auto executor = asio::get_associated_executor(handler);
          asio::post(
              executor,
              [handler = std::move(handler), work = std::move(work),
               values = std::make_tuple(std::forward<decltype(values)>(values)...)]() mutable {
                std::apply(std::move(handler), std::move(values));
              });
        });
      },
      asio::use_awaitable);
}

}  // namespace launcher
