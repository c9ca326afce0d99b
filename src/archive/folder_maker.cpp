#include "archive/folder_maker.hpp"

#include <fmt/format.h>

#include "core/utf8_path.hpp"

namespace launcher {

std::expected<void, std::string> FolderMaker::ensure(const std::string& relative) {
  if (known_.contains(relative))
    return {};
  const auto folder = relative.empty() ? root_ : root_ / path_from_utf8(relative);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(
        fmt::format("Cannot create folder {}: {}", utf8_of(folder), error.message()));
  }
  known_.insert(relative);
  return {};
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace launcher
