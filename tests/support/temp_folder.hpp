#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "core/temporary_path.hpp"

namespace launcher::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    auto created = TemporaryPath::create_folder("launcher-test-");
    if (!created)
      throw std::runtime_error(created.error());
    owner_ = std::move(*created);
  }

  const std::filesystem::path& path() const { return owner_.path(); }

 private:
  TemporaryPath owner_;
};

// Writes `content` to `path`, creating missing parent folders.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace launcher::testing
