#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "clear_deployments/delete_deployment.hpp"

namespace launcher {

// A deployment is expired when it has no launch date, or when the whole days from that date to
// `today` exceed the time-to-live in whole days (minutes / 1440, rounded toward zero).
bool is_expired(std::optional<std::chrono::year_month_day> launched,
                std::chrono::year_month_day today, std::int64_t ttl_minutes);

// Handles one entry of the deployments root: files are left alone, a download's staging folder is
// removed only when no live download owns it, the hidden folder of a removal that no live removal
// owns goes to `remove_behind`, a deployment folder that is still in use is kept (and made whole
// again when a deletion of an earlier version left its BACKUP), an expired one is taken out of its
// place whole and handed to `remove_behind` (delete_deployment). No launch of this launcher can
// touch the folder while it is decided on and renamed. Outcomes are reported as lines; the error
// is for an entry whose name is not valid Unicode, which is left untouched.
[[nodiscard]] std::expected<void, std::string> clean_deployment_entry(
    const std::filesystem::path& entry, std::int64_t ttl_minutes, std::chrono::year_month_day today,
    const RemoveBehind& remove_behind, const RenamePath& rename = rename_while_held);

// One clean-up run over the deployments root `root`: refused while another run holds the lock,
// otherwise every entry is handled on its own thread and the lock is released once all are done.
// The folders to remove go to `remove_behind`, whose removal the run does not wait for. Returns
// at once; `done` is called exactly once, from any thread, when the run has ended (the lock
// released), however it ended: every expired deployment is then out of its place or kept whole.
using CleanupDone = std::move_only_function<void()>;
void start_cleanup(const std::filesystem::path& root, std::int64_t ttl_minutes,
                   RemoveBehind remove_behind, CleanupDone done);

// start_cleanup with removals of its own, waiting for the run and then for its removals to end.
void run_cleanup(const std::filesystem::path& root, std::int64_t ttl_minutes);

// How an entry of the root is shown in the error line: DirEntry("path"), with backslashes and
// quotes escaped and bytes that are not UTF-8 written as \xNN.
std::string describe_entry(const std::filesystem::path& entry);

}  // namespace launcher
