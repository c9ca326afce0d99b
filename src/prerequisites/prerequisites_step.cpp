#include "prerequisites/prerequisites_step.hpp"

#include "core/console.hpp"
#include "prerequisites/required_files.hpp"

namespace launcher {

void run_prerequisites_step(const std::string& required_files_dir, const std::string& share_uri) {
  if (check_required_files(required_files_dir)) {
    print_line("All required files are already installed, skipping download.");
    return;
  }
  if (auto installed = install_required_files(required_files_dir, share_uri)) {
    print_line("Required files downloaded successfully");
  } else {
    print_line("Error while downloading the required files: " + installed.error());
  }
}

}  // namespace launcher
