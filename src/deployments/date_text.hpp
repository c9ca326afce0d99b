#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// Today's calendar date in the machine's local time zone.
std::chrono::year_month_day local_today();
// The local calendar date of `instant`.
std::chrono::year_month_day local_date_of(Instant instant);

// "2024-03-01": four-digit year, two-digit month and day.
std::string format_date(std::chrono::year_month_day date);
// Exactly the form format_date writes, and only real calendar dates.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

// The local date and time of `instant` with its UTC offset: "2024-03-01 14:59:48.123456700 +01:00".
// The fraction is left out when zero, else written in 3, 6 or 9 digits (the fewest that hold it).
std::string format_local_date_time(Instant instant);
// Reads "YYYY-MM-DD HH:MM:SS[.fraction] ±HH:MM" (fraction of 1 to 9 digits) back into an instant.
std::optional<Instant> parse_local_date_time(std::string_view text);

}  // namespace launcher
