#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// The current user's profile folder: C:\Users\<name> on Windows, the home folder on Linux. A
// program installed for the current user only lies inside it.
[[nodiscard]] std::expected<std::filesystem::path, std::string> user_profile_folder();

}  // namespace launcher
