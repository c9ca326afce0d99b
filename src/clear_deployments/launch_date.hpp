#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Marks `deployment_folder` as used today: its file LAUNCH then holds exactly today's local date,
// ten ASCII characters ("2024-03-01") without a line end. Every problem is also written as a
// diagnostic line; callers go on whatever the outcome, the error only tells them (and tests) why.
std::expected<void, std::string> record_launch_date(const std::filesystem::path& deployment_folder);

}  // namespace launcher
