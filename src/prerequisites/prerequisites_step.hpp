#pragma once

#include <string>

namespace launcher {

// The first step of start-up, before the window exists: installs the runtime files when any is
// missing and writes one line about the outcome. Start-up goes on whatever happened.
void run_prerequisites_step(const std::string& required_files_dir, const std::string& share_uri);

}  // namespace launcher
