#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// A lock refuses new clean-up runs until it is more than kCleanLockMinutes whole minutes old,
// that is for kCleanLockLifetime counted in whole seconds.
inline constexpr int kCleanLockMinutes = 60;
inline constexpr std::chrono::seconds kCleanLockLifetime{(kCleanLockMinutes + 1) * 60};

// Takes the clean-up lock CLEAN_LOCK in `root` by writing `now` into it (local date, time and
// offset). Refuses, with the message to write, while a readable lock is younger than
// kCleanLockLifetime, or when the lock cannot be read, is not UTF-8, holds no date or cannot be
// written. A lock left by a run that died expires after kCleanLockLifetime.
std::expected<void, std::string> take_clean_lock(
    const std::filesystem::path& root,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes CLEAN_LOCK from `root` if it is there, and reports the outcome as a line.
void remove_clean_lock(const std::filesystem::path& root);

}  // namespace launcher
