/*
 * Checks how dates and lock times are written as text and read back. Dates have one exact form;
 * lock times are local time with an offset and must return to the same instant whatever time zone
 * the test machine is in. Near misses of either form have to be refused.
 */
#include "deployments/date_text.hpp"

#include <gtest/gtest.h>

#include "platform/local_clock.hpp"

namespace launcher {
namespace {

namespace chr = std::chrono;
using namespace std::chrono_literals;

TEST(DateText, DatesRoundTripAndOnlyTheExactFormIsRead) {
  EXPECT_EQ(format_date(chr::year(2024) / 3 / 1), "2024-03-01");
  EXPECT_EQ(parse_date("2024-03-01"), chr::year(2024) / 3 / 1);
  EXPECT_EQ(parse_date("2024-02-29"), chr::year(2024) / 2 / 29);
  // Covers missing zero padding, days and months that do not exist, stray spaces and other
  // separators.
  for (const char* text : {"", "2024-3-01", "2024-03-1", "2023-02-29", "2024-13-01", "2024-03-01 ",
                           " 2024-03-01", "2024/03/01", "hello", "20240301", "2024-03-01x"}) {
    EXPECT_FALSE(parse_date(text).has_value()) << text;
  }
}

// The lock text is written in local time with its offset and must read back to the same instant.
TEST(DateText, LockTimeKeepsTheFewestFractionDigitsAndRoundTrips) {
  const Instant base = chr::sys_days(chr::year(2024) / 3 / 1) + 13h + 59min + 48s;
  // The fraction has 0, 3, 6 or 9 digits, the shortest that loses nothing: 123456700 ns needs all
  // nine, and 5 ms keeps its leading zeros.
  const struct {
    chr::nanoseconds fraction;
    const char* suffix;
  } cases[] = {
      {0ns, ""},     {123ms, ".123"},    {123456us, ".123456"}, {123456700ns, ".123456700"},
      {5ms, ".005"}, {1ns, ".000000001"}};
  for (const auto& c : cases) {
    const Instant instant = base + c.fraction;
    const std::string text = format_local_date_time(instant);
    // "YYYY-MM-DD HH:MM:SS" + fraction + " +HH:MM"
    EXPECT_EQ(text.substr(19, text.size() - 19 - 7), c.suffix) << text;
    EXPECT_EQ(parse_local_date_time(text), instant) << text;
  }
}

TEST(DateText, LockTimeIsLocalTimeWithItsOffset) {
  const Instant instant = chr::sys_days(chr::year(2024) / 3 / 1) + 12h;
  // Looked up for this very instant, as the offset can change over the year.
  const auto offset = utc_offset_at(chr::time_point_cast<chr::system_clock::duration>(instant));
  const std::string text = format_local_date_time(instant);
  const auto minutes = chr::duration_cast<chr::minutes>(offset).count();
  // A zero offset is written with a plus.
  const std::string sign = minutes < 0 ? "-" : "+";
  EXPECT_EQ(text.substr(text.size() - 6, 1), sign);
  // The same wall-clock reading in another offset is another instant.
  EXPECT_EQ(parse_local_date_time("2024-03-01 14:00:00 +02:00"),
            chr::sys_days(chr::year(2024) / 3 / 1) + 12h);
  // 09:30 at -02:30 is 12:00 UTC, and a single fraction digit counts as tenths: .5 is 500 ms.
  EXPECT_EQ(parse_local_date_time("2024-03-01 09:30:00.5 -02:30"),
            chr::sys_days(chr::year(2024) / 3 / 1) + 12h + 500ms);
}

TEST(DateText, LockTimeRejectsOtherTexts) {
  for (const char* text :
       {"", "hello", "2024-03-01", "2024-03-01 14:59:48", "2024-03-01 14:59:48 01:00",
        "2024-03-01T14:59:48 +01:00", "2024-03-01 24:00:00 +01:00", "2024-03-01 14:59:48. +01:00",
        "2024-03-01 14:59:48.1234567890 +01:00", "2024-03-01 14:59:48 +01:00 extra"}) {
    EXPECT_FALSE(parse_local_date_time(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace launcher
