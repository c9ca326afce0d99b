#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

// Marks `deployment_folder` as used today: its file LAUNCH then holds exactly today's local date,
// ten ASCII characters ("2024-03-01") without a line end, on the disk (with its name in the folder)
// when this returns. Every problem is also written as a diagnostic line; callers go on whatever
// the outcome, the error only tells them (and tests) why.
// The lines name the marker in `shown_folder` when it is given: a download writes the marker in its
// staging folder, which then moves into place as the deployment folder the user knows, once the
// download has flushed the whole folder (so the marker is not flushed here on its own).
[[nodiscard]] std::expected<void, std::string> record_launch_date(
    const std::filesystem::path& deployment_folder, const std::filesystem::path& shown_folder = {});

// The first line of the folder's LAUNCH marker that is a whole year-month-day date. Nothing when
// the file cannot be opened, holds no such line, or a line before it cannot be read or is not
// UTF-8. Lines end at a line feed; a carriage return before it is not part of the line.
std::optional<std::chrono::year_month_day> read_launch_date(
    const std::filesystem::path& deployment_folder);

}  // namespace launcher
