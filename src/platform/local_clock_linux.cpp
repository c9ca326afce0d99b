#include "platform/local_clock.hpp"

#include <cstdlib>
#include <ctime>

namespace launcher {

std::chrono::seconds utc_offset_at(std::chrono::system_clock::time_point instant) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr)
    return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

void settle_local_time_zone() {
  // Without TZ, glibc checks /etc/localtime on every mktime(); naming that same file in TZ makes
  // it read once, with the same zone.
  if (std::getenv("TZ") == nullptr)
    ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

}  // namespace launcher
