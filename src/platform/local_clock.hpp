#pragma once

#include <chrono>

namespace launcher {

// Offset of the machine's local time zone from UTC at `instant` (daylight saving included):
// local wall-clock time = instant + offset.
std::chrono::seconds utc_offset_at(std::chrono::system_clock::time_point instant);

// Settles the local time zone for the whole run. Otherwise the C library looks at the zone file
// again for every conversion of a local date to a time, and libzip makes one for each entry of an
// archive it opens: 20,000 file-system calls for an archive of 20,000 files, most of the time of
// the opening. Call it first in main, before any thread starts (it may set the environment).
void settle_local_time_zone();

}  // namespace launcher
