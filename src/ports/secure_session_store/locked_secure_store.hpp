#pragma once

#include "ports/secure_session_store/secure_session_store.hpp"
#include "runtime/async_rw_lock.hpp"

namespace launcher {

// The credential store as the sign-in commands share it: every access goes through its lock,
// the read side for look-ups, the write side for a whole sign-in.
using LockedSecureStore = AsyncRwLocked<SecureSessionStore>;

}  // namespace launcher
