#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <stop_token>

namespace launcher {

// Waits `delay` without holding a thread, ending early when `cancel` is requested.
asio::awaitable<void> wait_unless_cancelled(std::chrono::milliseconds delay,
                                            const std::stop_token& cancel);

}  // namespace launcher
