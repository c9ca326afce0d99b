#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "clear_deployments/tree_removal.hpp"

namespace launcher {

// A deployment is expired when it has no launch date, or when the whole days from that date to
// `today` exceed the time-to-live in whole days (minutes / 1440, rounded toward zero).
bool is_expired(std::optional<std::chrono::year_month_day> launched,
                std::chrono::year_month_day today, std::int64_t ttl_minutes);

// Handles one entry of the deployments root: files are left alone, a download's staging folder is
// removed only when no live download owns it, a deployment folder that is still in use is kept
// (and made whole again when an interrupted deletion left its BACKUP), an expired one is deleted.
// No launch of this launcher can touch the folder while it is decided on and deleted. Outcomes
// are reported as lines; the error is for an entry whose name is not valid Unicode, which is left
// untouched.
[[nodiscard]] std::expected<void, std::string> clean_deployment_entry(
    const std::filesystem::path& entry, std::int64_t ttl_minutes, std::chrono::year_month_day today,
    const RemoveItem& remove_item = remove_item_from_disk);

// One clean-up run over the deployments root `root`: refused while another run holds the lock,
// otherwise every entry is handled on its own thread and the lock is released once all are done.
// Returns at once; `done` is called exactly once, from any thread, when the run has ended
// (the lock released), however it ended.
using CleanupDone = std::move_only_function<void()>;
void start_cleanup(const std::filesystem::path& root, std::int64_t ttl_minutes, CleanupDone done);

// start_cleanup, waiting for the run to end.
void run_cleanup(const std::filesystem::path& root, std::int64_t ttl_minutes);

// How an entry of the root is shown in the error line: DirEntry("path"), with backslashes and
// quotes escaped and bytes that are not UTF-8 written as \xNN.
std::string describe_entry(const std::filesystem::path& entry);

}  // namespace launcher
