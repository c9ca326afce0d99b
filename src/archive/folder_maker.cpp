#include "archive/folder_maker.hpp"

#include <fmt/format.h>

#include "core/utf8_path.hpp"

namespace launcher {

std::expected<void, std::string> FolderMaker::ensure(const std::string& relative) {
  if (known_.contains(relative))
    return {};
  if (const auto error = make(relative)) {
    const auto folder = relative.empty() ? root_ : root_ / path_from_utf8(relative);
    return std::unexpected(
        fmt::format("Cannot create folder {}: {}", utf8_of(folder), error.message()));
  }
  return {};
}

// The parents first, each once: a folder whose parent is known costs one mkdir, where
// create_directories would look at every level of the path again.
std::error_code FolderMaker::make(const std::string& relative) {
  if (known_.contains(relative))
    return {};
  std::error_code error;
  if (relative.empty()) {
    std::filesystem::create_directories(root_, error);
  } else if (error = make(parent_of(relative)); !error) {
    std::filesystem::create_directory(root_ / path_from_utf8(relative), error);
  }
  if (!error)
    known_.insert(relative);
  return error;
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace launcher
