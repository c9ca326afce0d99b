/*
 * Returns GLib's home folder as a path and never an error.
 */
#include "platform/user_profile.hpp"

#include <glib.h>

namespace launcher {

std::expected<std::filesystem::path, std::string> user_profile_folder() {
  return std::filesystem::path(g_get_home_dir());
}

}  // namespace launcher
