#include "deployments/dir_exists.hpp"

#include <filesystem>
#include <system_error>

#include "core/utf8_path.hpp"

namespace launcher {

bool dir_exists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path_from_utf8(path), error);
  return !error && std::filesystem::exists(status);
}

}  // namespace launcher
