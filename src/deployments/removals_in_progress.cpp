#include "deployments/removals_in_progress.hpp"

#include <map>
#include <mutex>

namespace launcher {

namespace fs = std::filesystem;

namespace {

struct Removals {
  std::mutex mutex;
  std::map<fs::path, int> marks;  // folder → how many marks it has
};

Removals& removals() {
  static Removals instance;
  return instance;
}

// The launch names a folder by the root's text and the name, the clean-up by the root's path and
// the listed name: both reduce to the same normal form (one separator, no "." parts).
fs::path key_of(const fs::path& folder) {
  return folder.lexically_normal();
}

}  // namespace

RemovalMark::RemovalMark(const fs::path& folder) : key_(key_of(folder)) {
  auto& all = removals();
  std::lock_guard lock(all.mutex);
  ++all.marks[key_];
}

RemovalMark::~RemovalMark() {
  auto& all = removals();
  std::lock_guard lock(all.mutex);
  if (auto it = all.marks.find(key_); it != all.marks.end() && --it->second == 0)
    all.marks.erase(it);
}

bool use_unless_being_removed(const fs::path& folder, const std::function<void()>& use) {
  auto& all = removals();
  std::lock_guard lock(all.mutex);
  if (all.marks.contains(key_of(folder)))
    return false;
  use();
  return true;
}

}  // namespace launcher
