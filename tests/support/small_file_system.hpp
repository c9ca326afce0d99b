#pragma once

// Linux only (for the _linux_test files): a small tmpfs, and the most of it that was ever in use.

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace launcher::testing {

// A tmpfs of `size` mounted on `folder` for as long as the object lives; needs the right to mount
// (root, as in CI), so the tests skip without it.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
      mounted_ = true;
    else
      why_not_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_)
      ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

  // The bytes in use on it now.
  std::uint64_t used() const {
    struct statvfs info{};
    if (::statvfs(folder_.c_str(), &info) != 0)
      return 0;
    return static_cast<std::uint64_t>(info.f_blocks - info.f_bfree) * info.f_frsize;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_not_;
};

// Looks at a file system's use every fraction of a millisecond while it lives, keeping the most.
class PeakUse {
 public:
  explicit PeakUse(const SmallFileSystem& file_system)
      : file_system_(file_system), thread_([this] { watch(); }) {}
  ~PeakUse() {
    done_ = true;
    thread_.join();
  }
  PeakUse(const PeakUse&) = delete;
  PeakUse& operator=(const PeakUse&) = delete;

  std::uint64_t peak() const { return peak_; }

 private:
  void watch() {
    while (!done_) {
      peak_ = std::max<std::uint64_t>(peak_, file_system_.used());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    peak_ = std::max<std::uint64_t>(peak_, file_system_.used());
  }

  const SmallFileSystem& file_system_;
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread thread_;
};

}  // namespace launcher::testing
