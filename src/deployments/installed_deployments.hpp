#pragma once

#include <filesystem>
#include <vector>

namespace launcher {

// The deployment folders under the deployments root `root` whose files a new installation may
// copy: every folder directly in the root but `except` (the deployment being installed), leaving
// out what is not a finished deployment or may go away while it is read: hidden folders (the
// staging folders of installations under way, and what a clean-up is removing), folders holding a
// clean-up's BACKUP, folders this process is removing, and links. In the order of their names, so
// that a copy's source does not depend on the order the system lists them in.
std::vector<std::filesystem::path> installed_deployments(const std::filesystem::path& root,
                                                         const std::filesystem::path& except);

}  // namespace launcher
