#include "deployments/dir_exists.hpp"

#include <filesystem>
#include <system_error>

#include "archive/zip_reader.hpp"

namespace launcher {

bool dir_exists(const std::string& path) {
  std::error_code error;
  // The text is UTF-8: a path made from a plain string would be read in the system's narrow code
  // page on Windows.
  const auto status = std::filesystem::status(archive::path_from_utf8(path), error);
  return !error && std::filesystem::exists(status);
}

}  // namespace launcher
