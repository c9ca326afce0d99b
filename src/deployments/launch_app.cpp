#include "deployments/launch_app.hpp"

#include <array>
#include <system_error>

#include "core/console.hpp"
#include "core/text.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/launch_marker.hpp"
#include "platform/process.hpp"

namespace launcher {

namespace fs = std::filesystem;

fs::path module_program_file(const std::string& executable_path) {
  if (ends_with_ignoring_ascii_case(executable_path, ".exe"))
    return path_from_utf8(executable_path);
  const fs::path with_suffix = path_from_utf8(executable_path + ".exe");
  std::error_code error;
  if (fs::exists(with_suffix, error))
    return with_suffix;
  return path_from_utf8(executable_path);
}

std::expected<void, std::string> launch_app(const LaunchRequest& request,
                                            std::string_view deployments_root) {
  print_line("launching " + request.deployment_name);
  TRY(check_deployment_name(request.deployment_name));

  // The new date is kept even when the start fails; record_launch_date reports its own problems.
  (void)record_launch_date(deployment_folder(deployments_root, request.deployment_name));

  const std::array<std::string, 5> arguments{request.executable_path, "--usr", request.username,
                                             "--pwd", request.password};
  if (!start_process(module_program_file(request.executable_path), arguments)) {
    return std::unexpected("Failed to launch application.");
  }
  return {};
}

}  // namespace launcher
