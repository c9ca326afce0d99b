#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace launcher {

// Diagnostic lines. Each line is written whole (never interleaved with another thread's line) and
// flushed at once, so that captured output stays readable line by line.
void print_line(std::string_view line);
void print_error_line(std::string_view line);

// A line of a program's own output rather than a diagnostic (launcher-bridge's answers and
// events): to standard output only, never to the diagnostic log, since an answer may carry what a
// log must not hold (the vault's password).
void print_output_line(std::string_view line);

// A diagnostic line for the log alone, where standard output keeps the lines it has always had
// (the system's reason for a failure that the output states in its own words).
void print_log_line(std::string_view line);

// Where every diagnostic line also goes, besides standard output or error: the log file, installed
// by the composition root at start-up and removed (an empty function) before it goes. It gets the
// line as printed, one line at a time; what it throws is dropped, never passed to the printer.
using DiagnosticLog = std::function<void(std::string_view line)>;
void set_diagnostic_log(DiagnosticLog log);

enum class LineRead {
  Line,     // `line` holds the next line, without its line break
  TooLong,  // the next line passed the limit; it was read to its end and dropped
  Ended,    // no line is left
};

// Reads the next line of `in` into `line`, keeping at most `max_bytes` of it: a longer line is
// consumed up to its line break without being held, so that no input line can grow the memory
// beyond the limit. A last line without a line break counts as a line.
LineRead read_bounded_line(std::istream& in, std::string& line, std::size_t max_bytes);

}  // namespace launcher
