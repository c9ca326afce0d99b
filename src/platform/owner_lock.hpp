#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Why an owner lock was not taken.
enum class OwnerLockFailure {
  Held,     // a live owner holds it
  Missing,  // nothing is at the path, or something else took its place while it was being locked
  Exists,   // creating: something is at the path already
  Failed,   // the path could not be opened or created
};

struct OwnerLockError {
  OwnerLockFailure reason;
  std::string text;  // the operating system's description
};

// Marks a file or folder as owned by a live process: an exclusive advisory lock, taken without
// waiting, that no other owner (in another process or in this one) can take while it is held, and
// that the operating system drops when the process ends, however it ends. A file or folder whose
// lock nobody holds was left by a run that is gone.
//
// On a file system that cannot lock at all, the file or folder is still opened, but not locked:
// is_locked() says so, and the caller decides what ownership means then.
class OwnerLock {
 public:
  OwnerLock() = default;
  OwnerLock(OwnerLock&& other) noexcept;
  OwnerLock& operator=(OwnerLock&& other) noexcept;
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;
  ~OwnerLock();

  // The lock of the file at `path`, opened for reading and writing. A folder or a link there
  // fails.
  [[nodiscard]] static std::expected<OwnerLock, OwnerLockError> take_file(
      const std::filesystem::path& path);
  // The lock of the folder at `path`. A link there fails.
  [[nodiscard]] static std::expected<OwnerLock, OwnerLockError> take_folder(
      const std::filesystem::path& path);
  // A new, empty file at `path`, locked; `exists` when anything is at the path already.
  [[nodiscard]] static std::expected<OwnerLock, OwnerLockError> create_file(
      const std::filesystem::path& path);
  // A new folder at `path` (only that level), locked; `exists` when anything is at the path
  // already, `missing` when another owner removed it before it could be locked.
  [[nodiscard]] static std::expected<OwnerLock, OwnerLockError> create_folder(
      const std::filesystem::path& path);

  bool is_open() const { return handle_ >= 0; }
  bool is_locked() const { return locked_; }

  // The first bytes of the held file, at most `limit` of them.
  [[nodiscard]] std::expected<std::string, std::string> read_start(std::size_t limit) const;
  // Replaces the whole content of the held file.
  [[nodiscard]] std::expected<void, std::string> replace_content(std::string_view content) const;
  // Deletes the held file from the file system, keeping the lock until release(). False when
  // `path` no longer names the held file (removed, or replaced by another owner's): then nothing
  // is deleted.
  [[nodiscard]] std::expected<bool, std::string> remove_file(
      const std::filesystem::path& path) const;

  // Drops the lock and closes the file or folder.
  void release();

 private:
  [[nodiscard]] static std::expected<OwnerLock, OwnerLockError> lock_opened(
      std::intptr_t handle, const std::filesystem::path& path);

  std::intptr_t handle_ = -1;
  bool locked_ = false;
};

}  // namespace launcher
