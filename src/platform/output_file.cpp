#include "platform/output_file.hpp"

#include <utility>

// The part of OutputFile that both systems share: moving the handle and ending with it. Each
// system's file has close(), which ends the writes and closes the handle; a close failure met here
// has no caller left to tell (a caller that cares closes first and reads its result).

namespace launcher {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), progress_(std::exchange(other.progress_, {})) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    progress_ = std::exchange(other.progress_, {});
  }
  return *this;
}

OutputFile::~OutputFile() {
  (void)close();
}

}  // namespace launcher
