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
  known_.insert(relative);
  return {};
}

// A folder whose parent was made here costs one mkdir. Otherwise create_directories makes the
// whole path, and its parents count as made from then on. There is no walk up the name first:
// a crafted name of thousands of components reaches the file system's path limit at once.
std::error_code FolderMaker::make(const std::string& relative) {
  std::error_code error;
  if (!relative.empty() && known_.contains(parent_of(relative))) {
    std::filesystem::create_directory(root_ / path_from_utf8(relative), error);
    return error;
  }
  std::filesystem::create_directories(relative.empty() ? root_ : root_ / path_from_utf8(relative),
                                      error);
  if (error || relative.empty())
    return error;
  std::string parent = parent_of(relative);
  while (known_.insert(parent).second && !parent.empty())
    parent = parent_of(parent);
  return error;
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace launcher
