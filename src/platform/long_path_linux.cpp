/*
 * Passes paths through unchanged and refuses none for its length.
 */
#include "platform/long_path.hpp"

namespace launcher {

std::filesystem::path long_path(const std::filesystem::path& path) {
  return path;
}

bool past_system_path_limit(const std::filesystem::path&) {
  return false;
}

}  // namespace launcher
