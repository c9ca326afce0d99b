#include "core/console.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace launcher {

namespace {
std::mutex& console_mutex() {
  static std::mutex mutex;
  return mutex;
}

void write_line(std::FILE* stream, std::string_view line) {
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard lock(console_mutex());
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
}
}  // namespace

void print_line(std::string_view line) {
  write_line(stdout, line);
}

void print_error_line(std::string_view line) {
  write_line(stderr, line);
}

}  // namespace launcher
