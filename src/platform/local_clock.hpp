#pragma once

#include <chrono>

namespace launcher {

// Offset of the machine's local time zone from UTC at `instant` (daylight saving included):
// local wall-clock time = instant + offset.
std::chrono::seconds utc_offset_at(std::chrono::system_clock::time_point instant);

}  // namespace launcher
