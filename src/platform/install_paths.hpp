#pragma once

#include <string>

namespace launcher {

// Folder texts, each with a trailing separator, so that a name appended to them forms a path.
// Linux: <user data dir>/ORNEVALDIS/... (XDG_DATA_HOME, else ~/.local/share).
std::string install_root();
std::string deployments_root();
std::string required_files_dir();

// The separator the page puts between path components.
char path_separator();

}  // namespace launcher
