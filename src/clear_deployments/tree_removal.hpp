#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

namespace launcher {

// Removes one file, link or empty folder. The background removal wraps it in the held-file retry
// and in its stop at the close.
using RemoveItem = std::function<std::error_code(const std::filesystem::path&)>;

std::error_code remove_item_from_disk(const std::filesystem::path& path);

// Removes `folder` with everything in it, children before their folder, without following links.
// Stops at the first item that cannot be removed; what was removed until then stays removed.
std::error_code remove_tree(const std::filesystem::path& folder, const RemoveItem& remove_item);

}  // namespace launcher
