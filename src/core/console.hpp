#pragma once

#include <string_view>

namespace launcher {

// Diagnostic lines. Each line is written whole (never interleaved with another thread's line) and
// flushed at once, so that captured output stays readable line by line.
void print_line(std::string_view line);
void print_error_line(std::string_view line);

}  // namespace launcher
