#include "platform/install_paths.hpp"

namespace launcher {

// Written exactly so, the doubled backslash after the drive included: Windows reads it as one
// separator, and the page builds its paths from the same text.
std::string install_root() {
  return "C:\\\\ORNEVALDIS\\";
}

std::string deployments_root() {
  return install_root() + "deployments\\";
}

std::string required_files_dir() {
  return install_root() + "Firefox\\";
}

char path_separator() {
  return '\\';
}

}  // namespace launcher
