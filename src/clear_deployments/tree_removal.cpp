#include "clear_deployments/tree_removal.hpp"

#include <vector>

#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::error_code remove_item_from_disk(const fs::path& path) {
  return remove_entry(path);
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
  auto entries = list_folder(folder);
  if (!entries)
    return entries.error();
  std::vector<Child> children;
  children.reserve(entries->size());
  for (auto& entry : *entries)
    children.push_back({std::move(entry.path), entry.kind == EntryKind::Folder});
  for (const auto& child : children) {
    if (auto failed = remove_child(child, remove_item))
      return failed;
  }
  return {};
}

}  // namespace

std::error_code remove_tree(const fs::path& folder, const RemoveItem& remove_item) {
  const auto kind = entry_kind(folder);
  if (!kind)
    return kind.error();
  if (*kind == EntryKind::Missing)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  if (*kind == EntryKind::Folder) {
    if (auto failed = remove_children(folder, remove_item))
      return failed;
  }
  return remove_item(folder);
}

}  // namespace launcher
