/*
 * Converts between instants, local calendar dates and their text. Parsing moves one shared
 * position through the text: small readers each consume a field or a separator, and the first that
 * fails ends the parse with no value. Formatting shifts the instant by the local UTC offset and
 * splits the result into day and time of day. Parsing subtracts the offset written in the text, so
 * the result does not depend on the machine's zone.
 */
#include "deployments/date_text.hpp"

#include <fmt/format.h>

#include "platform/local_clock.hpp"

namespace launcher {

namespace chr = std::chrono;

namespace {

// Reads exactly `digits` decimal digits at `pos`, advancing it.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t digits) {
  // Checked before the loop, so no index below can run past the end of the text.
  if (pos + digits > text.size())
    return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Moved only once every digit is read: a failed read leaves the position at the start of the
  // field.
  pos += digits;
  return value;
}

bool read_char(std::string_view text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected)
    return false;
  ++pos;
  return true;
}

std::optional<chr::year_month_day> read_date(std::string_view text, std::size_t& pos) {
  const auto year = read_digits(text, pos, 4);
  if (!year || !read_char(text, pos, '-'))
    return std::nullopt;
  const auto month = read_digits(text, pos, 2);
  if (!month || !read_char(text, pos, '-'))
    return std::nullopt;
  const auto day = read_digits(text, pos, 2);
  if (!day)
    return std::nullopt;
  const chr::year_month_day date{chr::year(*year), chr::month(static_cast<unsigned>(*month)),
                                 chr::day(static_cast<unsigned>(*day))};
  // Digits alone let through 2023-02-29 or month 13; ok() rejects them.
  if (!date.ok())
    return std::nullopt;
  return date;
}

}  // namespace

chr::year_month_day local_date_of(Instant instant) {
  const auto offset = utc_offset_at(chr::time_point_cast<chr::system_clock::duration>(instant));
  // floor, not truncation towards zero: one hour before the 1970 epoch must fall on 1969-12-31,
  // not on 1970-01-01.
  return {chr::floor<chr::days>(instant + offset)};
}

chr::year_month_day local_today() {
  return local_date_of(chr::time_point_cast<chr::nanoseconds>(chr::system_clock::now()));
}

std::string format_date(chr::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::optional<chr::year_month_day> parse_date(std::string_view text) {
  std::size_t pos = 0;
  auto date = read_date(text, pos);
  if (!date || pos != text.size())
    return std::nullopt;
  return date;
}

std::string format_local_date_time(Instant instant) {
  const auto offset = utc_offset_at(chr::time_point_cast<chr::system_clock::duration>(instant));
  const auto local = instant + offset;
  const auto day = chr::floor<chr::days>(local);
  const chr::hh_mm_ss time(local - day);
  std::string text =
      fmt::format("{} {:02}:{:02}:{:02}", format_date(chr::year_month_day(day)),
                  time.hours().count(), time.minutes().count(), time.seconds().count());
  const long long nanos = time.subseconds().count();
  // The fewest digits that lose nothing: 120000000 gives ".120", while 123456700 divides by
  // neither 1000000 nor 1000 and takes all nine.
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0)
      text += fmt::format(".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    text += fmt::format(".{:06}", nanos / 1'000);
  } else {
    text += fmt::format(".{:09}", nanos);
  }
  const long long minutes = chr::duration_cast<chr::minutes>(offset).count();
  // The sign is written once, apart from the digits: -210 minutes becomes "-03:30", where dividing
  // the negative number would put a minus on both parts.
  const long long magnitude = minutes < 0 ? -minutes : minutes;
  text += fmt::format(" {}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

std::optional<Instant> parse_local_date_time(std::string_view text) {
  std::size_t pos = 0;
  const auto date = read_date(text, pos);
  if (!date || !read_char(text, pos, ' '))
    return std::nullopt;
  const auto hours = read_digits(text, pos, 2);
  if (!hours || *hours > 23 || !read_char(text, pos, ':'))
    return std::nullopt;
  const auto minutes = read_digits(text, pos, 2);
  if (!minutes || *minutes > 59 || !read_char(text, pos, ':'))
    return std::nullopt;
  const auto seconds = read_digits(text, pos, 2);
  if (!seconds || *seconds > 60)
    return std::nullopt;  // 60: a leap second
  long long nanos = 0;
  if (read_char(text, pos, '.')) {
    std::size_t digits = 0;
    // Stops after nine digits, which keeps the value below one second; a tenth digit then fails
    // the read of the space.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 9) {
      nanos = nanos * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0)
      return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" is read as 5 with one digit, then multiplied
    // by ten eight times to 500000000.
    for (; digits < 9; ++digits)
      nanos *= 10;
  }
  if (!read_char(text, pos, ' ') || pos >= text.size())
    return std::nullopt;
  const char sign = text[pos++];
  if (sign != '+' && sign != '-')
    return std::nullopt;
  const auto offset_hours = read_digits(text, pos, 2);
  if (!offset_hours || !read_char(text, pos, ':'))
    return std::nullopt;
  const auto offset_minutes = read_digits(text, pos, 2);
  if (!offset_minutes || *offset_minutes > 59 || pos != text.size())
    return std::nullopt;
  // The sign covers hours and minutes together, so "-03:30" is -210 minutes.
  const chr::minutes offset((*offset_hours * 60 + *offset_minutes) * (sign == '-' ? -1 : 1));
  const auto local = chr::sys_days(*date) + chr::hours(*hours) + chr::minutes(*minutes) +
                     chr::seconds(*seconds) + chr::nanoseconds(nanos);
  // The sum above is local time held in a UTC type; removing the offset makes it a real instant:
  // 14:59:48 +01:00 becomes 13:59:48 UTC.
  return local - offset;
}

}  // namespace launcher
