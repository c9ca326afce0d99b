#include "deployments/dir_exists.hpp"

#include <filesystem>
#include <system_error>

namespace launcher {

bool dir_exists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace launcher
