#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <exception>
#include <optional>

namespace launcher::testing {

// Runs one coroutine on a private io_context until it ends, and gives its result (or rethrows).
template <typename T>
T run_task(asio::awaitable<T> task) {
  asio::io_context io;
  std::optional<T> result;
  std::exception_ptr failure;
  asio::co_spawn(io, std::move(task), [&](const std::exception_ptr& error, T value) {
    failure = error;
    if (!error)
      result.emplace(std::move(value));
  });
  io.run();
  if (failure)
    std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace launcher::testing
