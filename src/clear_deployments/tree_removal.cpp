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

struct Child {
  fs::path path;
  bool is_folder;  // a real folder, not a link to one
};

std::error_code remove_children(const fs::path& folder, const RemoveItem& remove_item);

std::error_code remove_child(const Child& child, const RemoveItem& remove_item) {
  if (child.is_folder) {
    if (auto failed = remove_children(child.path, remove_item))
      return failed;
  }
  return remove_item(child.path);
}

std::error_code remove_children(const fs::path& folder, const RemoveItem& remove_item) {
  // The listing is taken whole first: removing while iterating may skip entries. The kind of
  // each entry usually comes with the listing, which spares one status query per file.
  std::vector<Child> children;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const bool is_folder = !it->is_symlink(error) && !error && it->is_directory(error);
    if (error)
      return error;
    children.push_back({it->path(), is_folder});
  }
  if (error)
    return error;
  for (const auto& child : children) {
    if (auto failed = remove_child(child, remove_item))
      return failed;
  }
  return {};
}

}  // namespace

std::error_code remove_tree(const fs::path& folder, const RemoveItem& remove_item) {
  std::error_code error;
  const auto status = fs::symlink_status(folder, error);
  if (error)
    return error;
  if (fs::is_directory(status)) {
    if (auto failed = remove_children(folder, remove_item))
      return failed;
  }
  return remove_item(folder);
}

}  // namespace launcher
