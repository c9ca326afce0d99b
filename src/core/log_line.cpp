#include "core/log_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "core/text.hpp"

namespace launcher {

namespace {

constexpr std::string_view kMask = "***";

// Where a word of the line ends: at a blank or at what quotes or closes it.
bool ends_word(char c) {
  return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' ||
         c == ',';
}

// The user part of every address: what comes between "://" and the last '@' of the authority.
std::string mask_address_users(std::string_view line) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t scheme_end = line.find("://", from);
    if (scheme_end == std::string_view::npos)
      break;
    const std::size_t authority = scheme_end + 3;
    std::size_t end = authority;
    while (end < line.size() && line[end] != '/' && line[end] != '?' && line[end] != '#' &&
           !ends_word(line[end])) {
      ++end;
    }
    const std::size_t at = line.substr(authority, end - authority).rfind('@');
    out.append(line.substr(from, authority - from));
    if (at != std::string_view::npos) {
      out.append(kMask);
      out.append(line.substr(authority + at, end - authority - at));
    } else {
      out.append(line.substr(authority, end - authority));
    }
    from = end;
  }
  out.append(line.substr(from));
  return out;
}

// The value that follows `name` (any case) and one of `separators`, up to the end of its word or
// its closing quote.
std::string mask_values_after(std::string_view line, std::string_view name,
                              std::string_view separators) {
  const std::string lower = ascii_lowercase(line);
  std::string out;
  std::size_t from = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t found = lower.find(name, search);
    if (found == std::string::npos)
      break;
    std::size_t value = found + name.size();
    if (value < line.size() && line[value] == '"')
      ++value;  // the closing quote of a JSON member's name
    if (value >= line.size() || separators.find(line[value]) == std::string_view::npos) {
      search = found + name.size();
      continue;
    }
    ++value;
    while (value < line.size() && line[value] == ' ')
      ++value;
    std::size_t end = value;
    if (value < line.size() && (line[value] == '"' || line[value] == '\'')) {
      const char quote = line[value];
      ++value;
      end = value;
      while (end < line.size() && line[end] != quote)
        end += line[end] == '\\' && end + 1 < line.size() ? 2 : 1;
    } else {
      while (end < line.size() && !ends_word(line[end]) && line[end] != '&' && line[end] != '}')
        ++end;
    }
    end = std::min(end, line.size());
    out.append(line.substr(from, value - from));
    out.append(kMask);
    from = end;
    search = end;
  }
  out.append(line.substr(from));
  return out;
}

}  // namespace

std::string mask_secrets(std::string_view line) {
  std::string masked = mask_address_users(line);
  // A line break inside would start a log line without its date.
  std::ranges::replace_if(masked, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  masked = mask_values_after(masked, "--pwd", " =");
  masked = mask_values_after(masked, "password", ":=");
  return masked;
}

std::string log_line(std::chrono::system_clock::time_point now, std::chrono::seconds utc_offset,
                     unsigned long process_id, std::string_view line) {
  using namespace std::chrono;
  const auto local = floor<milliseconds>(now + utc_offset);
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{local - day};
  const auto offset_minutes = duration_cast<minutes>(utc_offset).count();
  const long offset_abs = std::labs(static_cast<long>(offset_minutes));
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}:{:02} [{}] {}\n",
                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count(),
                     offset_minutes < 0 ? '-' : '+', offset_abs / 60, offset_abs % 60, process_id,
                     mask_secrets(line));
}

}  // namespace launcher
