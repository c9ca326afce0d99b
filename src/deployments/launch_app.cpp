#include "deployments/launch_app.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "clear_deployments/launch_date.hpp"
#include "deployments/deployment_name.hpp"
#include "platform/process.hpp"
#include "runtime/console.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

bool ends_with_exe(const std::string& path) {
  constexpr std::string_view suffix = ".exe";
  if (path.size() < suffix.size())
    return false;
  return std::equal(suffix.begin(), suffix.end(), path.end() - suffix.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

// Texts from the page are UTF-8, whatever the system's narrow encoding.
fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

fs::path module_program_file(const std::string& executable_path) {
  if (ends_with_exe(executable_path))
    return utf8_path(executable_path);
  const fs::path with_suffix = utf8_path(executable_path + ".exe");
  std::error_code error;
  if (fs::exists(with_suffix, error))
    return with_suffix;
  return utf8_path(executable_path);
}

std::expected<void, std::string> launch_app(const LaunchRequest& request,
                                            const fs::path& deployments_root) {
  print_line("launching " + request.deployment_name);
  if (auto valid = check_deployment_name(request.deployment_name); !valid) {
    return std::unexpected(valid.error());
  }

  // The new date is kept even when the start fails; record_launch_date reports its own problems.
  (void)record_launch_date(deployments_root / utf8_path(request.deployment_name));

  const std::array<std::string, 5> arguments{request.executable_path, "--usr", request.username,
                                             "--pwd", request.password};
  if (!platform::start_process(module_program_file(request.executable_path), arguments)) {
    return std::unexpected("Failed to launch application.");
  }
  return {};
}

}  // namespace launcher
