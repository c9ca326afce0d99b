#include "platform/local_clock.hpp"

#include <windows.h>

#include <cstdint>

namespace launcher {

namespace {

// 100-nanosecond intervals between 1601-01-01 (the FILETIME epoch) and 1970-01-01.
constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000;

std::int64_t file_time_ticks(const FILETIME& time) {
  return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::chrono::seconds utc_offset_at(std::chrono::system_clock::time_point instant) {
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
  const std::int64_t ticks = seconds * 10000000 + kFileTimeUnixEpoch;
  FILETIME utc_file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME local_file{};
  // The time zone's rules for the year of `instant`, daylight saving time included.
  if (!::FileTimeToSystemTime(&utc_file, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !::SystemTimeToFileTime(&local, &local_file)) {
    return std::chrono::seconds(0);
  }
  return std::chrono::seconds((file_time_ticks(local_file) - ticks) / 10000000);
}

// The Windows C runtime reads the zone once already.
void settle_local_time_zone() {}

}  // namespace launcher
