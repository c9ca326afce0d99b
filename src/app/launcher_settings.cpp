/*
 * Fills the settings from the build's constants and this platform's folder functions.
 */
#include "app/launcher_settings.hpp"

#include "launcher/build_config.hpp"
#include "platform/install_paths.hpp"

namespace launcher {

LauncherSettings LauncherSettings::from_build() {
  // The ::launcher:: prefix is needed: inside this member function a bare deployments_root or
  // required_files_dir would name the string field, which cannot be called.
  return LauncherSettings{
      .server_url = std::string(build_config::kServerUrl),
      .deployments_root = ::launcher::deployments_root(),
      .required_files_dir = ::launcher::required_files_dir(),
      .tools_share_uri = std::string(build_config::kToolsShare),
      .update_endpoint = std::string(build_config::kUpdateEndpoint),
      .update_public_key = std::string(build_config::kUpdatePublicKey),
      .update_max_package_bytes = build_config::kUpdateMaxPackageBytes,
  };
}

}  // namespace launcher
