#include "platform/install_paths.hpp"

// The folders under the install root, the same on both systems but for their separator.

namespace launcher {

std::string deployments_root() {
  return install_root() + "deployments" + path_separator();
}

std::string required_files_dir() {
  return install_root() + "Firefox" + path_separator();
}

}  // namespace launcher
