#include "deployments/launch_app.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "core/console.hpp"
#include "core/text.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/launch_marker.hpp"
#include "deployments/removals_in_progress.hpp"
#include "platform/process.hpp"

namespace launcher {

namespace fs = std::filesystem;

fs::path module_program_file(const std::string& executable_path) {
  if (ends_with_ignoring_ascii_case(executable_path, ".exe"))
    return path_from_utf8(executable_path);
  fs::path with_suffix = path_from_utf8(executable_path + ".exe");
  std::error_code error;
  if (fs::exists(with_suffix, error))
    return with_suffix;
  return path_from_utf8(executable_path);
}

namespace {

// A folder that is there without PACK is no startable deployment (what an interrupted removal
// left): a new LAUNCH would only keep it for another whole time-to-live. A folder that is not
// there at all gets the lines of record_launch_date, which creates nothing.
bool may_hold_launch_marker(const fs::path& folder) {
  std::error_code error;
  return !fs::exists(fs::symlink_status(folder, error)) ||
         fs::is_directory(folder / kPackFolder, error);
}

}  // namespace

std::expected<void, std::string> launch_app(const LaunchRequest& request,
                                            std::string_view deployments_root) {
  print_line("launching " + request.deployment_name);
  TRY(check_deployment_name(request.deployment_name));
  const fs::path folder = deployment_folder(deployments_root, request.deployment_name);

  // The date and the start happen while no clean-up of this launcher can decide on the folder;
  // one that is already removing it refuses the launch rather than make the page wait.
  std::expected<void, std::string> started;
  const bool free = use_unless_being_removed(folder, [&] {
    // The new date is kept even when the start fails; record_launch_date reports its own problems.
    if (may_hold_launch_marker(folder))
      (void)record_launch_date(folder);
    const std::array<std::string, 5> arguments{request.executable_path, "--usr", request.username,
                                               "--pwd", request.password};
    const fs::path program = module_program_file(request.executable_path);
    started = start_process(program, arguments);
    // The page's text stays general; the system's reason (a policy that blocks the program, a
    // missing file) is for whoever reads the log. The arguments hold the password: never shown.
    if (!started)
      print_log_line(fmt::format("Cannot start {}: {}", utf8_of(program), started.error()));
  });
  if (!free) {
    return std::unexpected(fmt::format("Deployment {} is being removed, please retry in a moment",
                                       request.deployment_name));
  }
  if (!started)
    return std::unexpected("Failed to launch application.");
  return {};
}

}  // namespace launcher
