#include "archive/zip/folder_maker.hpp"

#include <fmt/format.h>

#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"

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

// Each folder of the path that was not made here yet, from the top down, with one mkdir: no walk
// up the name first, so a crafted name of thousands of components meets the file system's path
// limit after as many mkdirs as that allows.
std::error_code FolderMaker::make(const std::string& relative) {
  if (!known_.contains(std::string())) {
    if (const auto error = make_folders(root_))
      return error;
    known_.insert(std::string());
  }
  for (std::size_t end = relative.empty() ? std::string::npos : relative.find('/');;
       end = relative.find('/', end + 1)) {
    std::string folder = relative.substr(0, end);
    if (!folder.empty() && !known_.contains(folder)) {
      if (auto made = make_folder(root_ / path_from_utf8(folder)); !made)
        return made.error();
      known_.insert(std::move(folder));
    }
    if (end == std::string::npos)
      return {};
  }
}

std::string parent_of(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

}  // namespace launcher
