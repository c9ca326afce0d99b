#pragma once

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

  static LauncherSettings from_build();
};

}  // namespace launcher
