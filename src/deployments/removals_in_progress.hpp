#pragma once

// The deployment folders that a clean-up of this process is deciding on or removing. A launch
// must not write a LAUNCH into a folder that is being emptied: the folder would survive holding
// that file alone, seen as present and recently launched, and stay stuck. And a clean-up must not
// read a folder's date while a launch is rewriting it. Both go through here, under one mutex.

#include <filesystem>
#include <functional>

namespace launcher {

// Marks a folder as being removed for as long as it lives.
class RemovalMark {
 public:
  explicit RemovalMark(const std::filesystem::path& folder);
  RemovalMark(const RemovalMark&) = delete;
  RemovalMark& operator=(const RemovalMark&) = delete;
  ~RemovalMark();

 private:
  std::filesystem::path key_;
};

// Calls `use` unless a clean-up has marked `folder`; no clean-up can mark it while `use` runs.
// False, without calling `use` and without waiting for the clean-up, when the folder is marked.
bool use_unless_being_removed(const std::filesystem::path& folder,
                              const std::function<void()>& use);

}  // namespace launcher
