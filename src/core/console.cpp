#include "core/console.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace launcher {

namespace {
std::mutex& console_mutex() {
  static std::mutex mutex;
  return mutex;
}

DiagnosticLog& diagnostic_log() {
  static DiagnosticLog log;
  return log;
}

enum class Logged { Yes, No };

// Lines that the log threw on, lost.
std::size_t lost_log_lines = 0;

// Called with the console's lock held.
void log_locked(std::string_view line) {
  if (!diagnostic_log())
    return;
  try {
    diagnostic_log()(line);
  } catch (...) {
    // A log that fails loses the line; the program goes on.
    ++lost_log_lines;
  }
}

// The log gets the line under the same lock, so that its lines keep the order of the output.
void write_line(std::FILE* stream, std::string_view line, Logged logged) {
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard lock(console_mutex());
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
  if (logged == Logged::Yes)
    log_locked(line);
}
}  // namespace

void print_line(std::string_view line) {
  write_line(stdout, line, Logged::Yes);
}

void print_error_line(std::string_view line) {
  write_line(stderr, line, Logged::Yes);
}

void print_output_line(std::string_view line) {
  write_line(stdout, line, Logged::No);
}

void print_log_line(std::string_view line) {
  std::lock_guard lock(console_mutex());
  log_locked(line);
}

void set_diagnostic_log(DiagnosticLog log) {
  std::lock_guard lock(console_mutex());
  diagnostic_log() = std::move(log);
}

LineRead read_bounded_line(std::istream& in, std::string& line, std::size_t max_bytes) {
  using Traits = std::istream::traits_type;
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr)
    return LineRead::Ended;
  bool any = false;
  bool too_long = false;
  while (true) {
    const auto c = buffer->sbumpc();
    if (Traits::eq_int_type(c, Traits::eof())) {
      // sbumpc() leaves the stream's state alone, so the end is recorded here for callers that
      // test `in`.
      in.setstate(std::ios::eofbit);
      if (!any)
        return LineRead::Ended;
      break;
    }
    any = true;
    if (Traits::to_char_type(c) == '\n')
      break;
    // With `max_bytes` 3, "abc" is kept whole, while "abcd" sets `too_long` and is still consumed
    // to its end, so the next call starts on a fresh line.
    if (line.size() < max_bytes) {
      line.push_back(Traits::to_char_type(c));
    } else {
      too_long = true;
    }
  }
  if (too_long) {
    line.clear();
    return LineRead::TooLong;
  }
  return LineRead::Line;
}

}  // namespace launcher
