// Owner locks as the work folders and the clean-up lock rely on them: one owner at a time, in this
// process or another; a lock whose owner was killed is free for the next one; the content of a held
// file stays open to everyone else.

#include "platform/owner_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "support/child_process.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using Taken = std::expected<OwnerLock, OwnerLockError>;

// Why the lock was not taken; nothing when it was.
std::optional<OwnerLockFailure> refusal(const Taken& taken) {
  if (taken)
    return std::nullopt;
  return taken.error().reason;
}

struct Kind {
  const char* name;
  Taken (*take)(const fs::path&);
  Taken (*create)(const fs::path&);
  void (*make)(const fs::path&);
};

const Kind kKinds[] = {
    {"file", &OwnerLock::take_file, &OwnerLock::create_file,
     [](const fs::path& path) { testing::write_file(path, "content"); }},
    {"folder", &OwnerLock::take_folder, &OwnerLock::create_folder,
     [](const fs::path& path) { fs::create_directory(path); }},
};

TEST(OwnerLock, OneOwnerAtATimeUntilItLetsGo) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    testing::TempFolder temp;
    const fs::path path = temp.path() / "owned";
    EXPECT_EQ(refusal(kind.take(path)), OwnerLockFailure::Missing);

    auto first = kind.create(path);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_TRUE(first->is_locked());
    EXPECT_EQ(refusal(kind.create(path)), OwnerLockFailure::Exists);
    EXPECT_EQ(refusal(kind.take(path)), OwnerLockFailure::Held);

    // A lock handed on stays held; let go, it is free for the next owner.
    OwnerLock moved = std::move(*first);
    EXPECT_EQ(refusal(kind.take(path)), OwnerLockFailure::Held);
    moved.release();
    EXPECT_FALSE(moved.is_open());
    auto second = kind.take(path);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_TRUE(second->is_locked());
    EXPECT_EQ(refusal(kind.take(path)), OwnerLockFailure::Held);
  }
}

TEST(OwnerLock, TakesOnlyTheKindAskedForAndNoLink) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "file";
  const fs::path folder = temp.path() / "folder";
  testing::write_file(file, "content");
  fs::create_directory(folder);
  EXPECT_EQ(refusal(OwnerLock::take_file(folder)), OwnerLockFailure::Failed);
  EXPECT_EQ(refusal(OwnerLock::take_folder(file)), OwnerLockFailure::Failed);
  EXPECT_EQ(refusal(OwnerLock::create_file(folder)), OwnerLockFailure::Exists);
  EXPECT_EQ(refusal(OwnerLock::create_folder(file)), OwnerLockFailure::Exists);

  // Windows makes links only with a privilege, Wine not at all: checked where one can be made.
  std::error_code refused;
  fs::create_symlink(file, temp.path() / "file-link", refused);
  if (!refused) {
    EXPECT_EQ(refusal(OwnerLock::take_file(temp.path() / "file-link")), OwnerLockFailure::Failed);
  }
  fs::create_directory_symlink(folder, temp.path() / "folder-link", refused);
  if (!refused) {
    EXPECT_EQ(refusal(OwnerLock::take_folder(temp.path() / "folder-link")),
              OwnerLockFailure::Failed);
  }
}

TEST(OwnerLock, AHeldFileStaysReadableAndWritableByOthers) {
  testing::TempFolder temp;
  const fs::path path = temp.path() / "owned";
  auto lock = OwnerLock::create_file(path);
  ASSERT_TRUE(lock) << lock.error().text;
  ASSERT_TRUE(lock->replace_content("2024-03-01 10:00:00 +01:00"));
  EXPECT_EQ(testing::read_file(path), "2024-03-01 10:00:00 +01:00");
  EXPECT_EQ(lock->read_start(10), "2024-03-01");

  testing::write_file(path, "written by someone else");
  EXPECT_EQ(lock->read_start(64), "written by someone else");
  ASSERT_TRUE(lock->replace_content("short"));
  EXPECT_EQ(testing::read_file(path), "short");
}

// A killed owner runs none of its own clean-up: the system alone lets its lock go.
TEST(OwnerLock, TheLockOfAKilledOwnerIsFreeForTheNext) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    testing::TempFolder temp;
    const fs::path path = temp.path() / "owned";
    kind.make(path);
    testing::ChildProcess owner(testing::test_program("lock_holder"), {kind.name, "owned"},
                                temp.path());
    for (int i = 0; i < 3000 && !fs::exists(temp.path() / "owned.ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(temp.path() / "owned.ready")) << "the owner did not take the lock";
    EXPECT_EQ(refusal(kind.take(path)), OwnerLockFailure::Held);

    owner.kill();
    // Windows may take a moment over the locks of a process that ended without letting them go.
    Taken next = kind.take(path);
    for (int i = 0; i < 1000 && refusal(next) == OwnerLockFailure::Held; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      next = kind.take(path);
    }
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_TRUE(next->is_locked());
  }
}

}  // namespace
}  // namespace launcher
