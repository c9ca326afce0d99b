#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/owner_lock.hpp"

namespace launcher {

// Where the file system cannot lock files, a lock refuses new clean-up runs until it is more than
// kCleanLockMinutes whole minutes old, that is for kCleanLockLifetime counted in whole seconds.
inline constexpr int kCleanLockMinutes = 60;
inline constexpr std::chrono::seconds kCleanLockLifetime{(kCleanLockMinutes + 1) * 60};

// The clean-up lock CLEAN_LOCK of a deployments root, held by one run from take_clean_lock to
// remove_clean_lock. Dropping it without remove_clean_lock leaves the file, which nobody holds.
class CleanLock {
 public:
  CleanLock(OwnerLock owner, std::filesystem::path path)
      : owner_(std::move(owner)), path_(std::move(path)) {}

 private:
  friend void remove_clean_lock(CleanLock lock);
  OwnerLock owner_;
  std::filesystem::path path_;
};

// Takes CLEAN_LOCK in `root` for one clean-up run and writes `now` into it (local date, time and
// offset, for whoever reads it). The file is created exclusively and locked for as long as the
// run holds it, so two runs never both take it. A CLEAN_LOCK that no live run holds was left by a
// run that died: it is taken over at once, whatever it holds. Refuses, with the message to write,
// while another run holds it, when a folder or anything else that cannot be opened has its name,
// or when it cannot be created or written.
[[nodiscard]] std::expected<CleanLock, std::string> take_clean_lock(
    const std::filesystem::path& root,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes CLEAN_LOCK while still holding it, then lets it go, and reports the outcome as a line.
// A CLEAN_LOCK that was meanwhile replaced by another run's is left to that run.
void remove_clean_lock(CleanLock lock);

// The rule of the date where the file system cannot lock: `content`, the start of a CLEAN_LOCK
// found on disk, refuses a run while it holds an instant younger than kCleanLockLifetime (or in
// the future), and also when it is not UTF-8 or not a date; the error is the message to write.
[[nodiscard]] std::expected<void, std::string> check_lock_date(
    std::string_view content, std::chrono::system_clock::time_point now);

// The most of a CLEAN_LOCK that is ever read: a date with its time, offset and some spaces.
inline constexpr std::size_t kCleanLockReadLimit = 64;

}  // namespace launcher
