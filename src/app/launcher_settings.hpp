#pragma once

#include <cstdint>
#include <string>

namespace launcher {

// The settings the running launcher uses: the build's constants, with the folders of this platform.
struct LauncherSettings {
  std::string server_url;          // no trailing slash
  std::string deployments_root;    // with a trailing separator
  std::string required_files_dir;  // with a trailing separator
  std::string tools_share_uri;
  std::string update_endpoint;
  std::string update_public_key;
  std::uint64_t update_max_package_bytes = 0;

  static LauncherSettings from_build();
};

}  // namespace launcher
