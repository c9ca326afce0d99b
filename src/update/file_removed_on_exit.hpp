#pragma once

#include <filesystem>
#include <system_error>

namespace launcher::update {

// Owns a file the update writes on its way (the downloaded package, the unpacked program) and
// removes it when this goes out of scope, whatever the outcome. An empty path owns nothing.
class FileRemovedOnExit {
 public:
  explicit FileRemovedOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  ~FileRemovedOnExit() {
    std::error_code ignored;
    if (!path_.empty())
      std::filesystem::remove(path_, ignored);
  }
  FileRemovedOnExit(const FileRemovedOnExit&) = delete;
  FileRemovedOnExit& operator=(const FileRemovedOnExit&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace launcher::update
