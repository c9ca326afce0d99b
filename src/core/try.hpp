#pragma once

// Passing an error up in one line, for functions that return std::expected:
//
//   auto entries = TRY(read_entries(archive));  // the value, or return the error
//   TRY(write_file(path, bytes));                // std::expected<void, E> works too
//   auto key = CO_TRY(parse_key(text));          // the same in a coroutine (co_return)
//
// The error is converted to the calling function's error type through std::unexpected. These use
// a statement expression (a GNU extension that GCC and Clang both accept). In a coroutine, await
// first and pass the awaited result: GCC 12 cannot compile a co_await inside CO_TRY.

#include <expected>
#include <utility>

namespace launcher::detail {

template <typename T, typename E>
T take_value(std::expected<T, E>&& result) {
  return std::move(result).value();
}

template <typename E>
void take_value(std::expected<void, E>&&) {}

}  // namespace launcher::detail

#define TRY(expression)                                       \
  ({                                                          \
    auto try_result_ = (expression);                          \
    if (!try_result_)                                         \
      return std::unexpected(std::move(try_result_).error()); \
    ::launcher::detail::take_value(std::move(try_result_));   \
  })

#define CO_TRY(expression)                                       \
  ({                                                             \
    auto try_result_ = (expression);                             \
    if (!try_result_)                                            \
      co_return std::unexpected(std::move(try_result_).error()); \
    ::launcher::detail::take_value(std::move(try_result_));      \
  })
