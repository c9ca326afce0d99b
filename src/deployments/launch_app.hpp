#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

struct LaunchRequest {
  std::string executable_path;
  std::string username;
  std::string password;
  std::string deployment_name;
};

// Records today's date in the deployment's LAUNCH marker, then starts the module with the vector
// [executable_path, "--usr", username, "--pwd", password] without waiting for it. The error is the
// failure text for the page. A name that is not one plain folder name is refused before anything
// is written or started, and so is a deployment that a clean-up is removing. A deployment folder
// without PACK gets no new date. `deployments_root` is the root's text, with its trailing
// separator.
[[nodiscard]] std::expected<void, std::string> launch_app(const LaunchRequest& request,
                                                          std::string_view deployments_root);

// The file that is started for `executable_path`: the path itself when it ends with ".exe" in any
// letter case, else the path with ".exe" appended when such a file exists, else the path itself.
std::filesystem::path module_program_file(const std::string& executable_path);

}  // namespace launcher
