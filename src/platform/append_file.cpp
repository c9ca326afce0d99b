#include "platform/append_file.hpp"

#include <utility>

// The part of AppendFile that both systems share: moving the handle and ending with it. Each
// system's file has close().

namespace launcher {

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

AppendFile::~AppendFile() {
  close();
}

}  // namespace launcher
