/*
 * Builds the launcher's per-user paths from the data and state folders GLib reports; nothing is
 * created or checked, so no function here returns an error.
 */
#include "platform/install_paths.hpp"

#include <glib.h>

namespace launcher {

std::string install_root() {
  return std::string(g_get_user_data_dir()) + "/ORNEVALDIS/";
}

std::expected<std::string, std::string> web_view_profile_dir() {
  return install_root() + "webview";
}

std::expected<std::filesystem::path, std::string> log_file_path() {
  return std::filesystem::path(g_get_user_state_dir()) / "ornevaldis" / "launcher.log";
}

char path_separator() {
  return '/';
}

}  // namespace launcher
