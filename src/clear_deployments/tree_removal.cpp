#include "clear_deployments/tree_removal.hpp"

#include <vector>

namespace launcher {

namespace fs = std::filesystem;

std::error_code remove_item_from_disk(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  return error;
}

namespace {

std::error_code remove_children(const fs::path& folder, const RemoveItem& remove_item,
                                const fs::path& last);

std::error_code remove_entry(const fs::path& path, const RemoveItem& remove_item) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error)
    return error;
  if (fs::is_directory(status)) {
    if (auto failed = remove_children(path, remove_item, {}))
      return failed;
  }
  return remove_item(path);
}

std::error_code remove_children(const fs::path& folder, const RemoveItem& remove_item,
                                const fs::path& last) {
  // The listing is taken whole first: removing while iterating may skip entries.
  std::vector<fs::path> children;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    children.push_back(it->path());
  }
  if (error)
    return error;
  fs::path deferred;
  for (const auto& child : children) {
    if (!last.empty() && child.filename() == last) {
      deferred = child;
      continue;
    }
    if (auto failed = remove_entry(child, remove_item))
      return failed;
  }
  if (!deferred.empty())
    return remove_entry(deferred, remove_item);
  return {};
}

}  // namespace

std::error_code remove_tree(const fs::path& folder, const RemoveItem& remove_item,
                            const fs::path& last) {
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  if (error)
    return error;
  if (fs::is_directory(status)) {
    if (auto failed = remove_children(folder, remove_item, last))
      return failed;
  }
  return remove_item(folder);
}

}  // namespace launcher
