#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Folder texts, each with a trailing separator, so that a name appended to them forms a path.
// Linux: <user data dir>/ORNEVALDIS/... (XDG_DATA_HOME, else ~/.local/share).
std::string install_root();
std::string deployments_root();
std::string required_files_dir();

// The folder where the window's web view keeps its profile (local storage, caches, form entries)
// from one run to the next, without a trailing separator. It belongs to the user, not to the
// machine: <user data dir>/ORNEVALDIS/webview on Linux, Ornevaldis\Launcher\WebView2 in the
// user's local application data folder on Windows (the deployments stay under the machine's root).
[[nodiscard]] std::expected<std::string, std::string> web_view_profile_dir();

// The launcher's log file, in the user's own folder: $XDG_STATE_HOME/ornevaldis/launcher.log on
// Linux (~/.local/state when unset), Ornevaldis\Launcher\logs\launcher.log in the local
// application data folder on Windows.
[[nodiscard]] std::expected<std::filesystem::path, std::string> log_file_path();

// The separator the page puts between path components.
char path_separator();

}  // namespace launcher
