#include "platform/owner_lock.hpp"

#include <utility>

// The part of OwnerLock that both systems share: moving the handle and ending with it. Each
// system's file has release(), which drops the lock and closes the handle.

namespace launcher {

OwnerLock::OwnerLock(OwnerLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), locked_(std::exchange(other.locked_, false)) {}

OwnerLock& OwnerLock::operator=(OwnerLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

OwnerLock::~OwnerLock() {
  release();
}

}  // namespace launcher
