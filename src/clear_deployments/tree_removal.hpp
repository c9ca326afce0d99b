#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace launcher {

// Removes one file, link or empty folder. Tests substitute their own to make a removal fail at a
// chosen item, the way a file held open by a running module does on Windows.
using RemoveItem = std::function<std::error_code(const std::filesystem::path&)>;

std::error_code remove_item_from_disk(const std::filesystem::path& path);

// Removes `folder` with everything in it, children before their folder, without following links.
// The top-level item named `last` (if any) is removed after all its siblings, so that it survives
// a removal that fails elsewhere. Stops at the first item that cannot be removed; what was removed
// until then stays removed.
std::error_code remove_tree(const std::filesystem::path& folder, const RemoveItem& remove_item,
                            const std::filesystem::path& last = {});

}  // namespace launcher
