#pragma once

#include <memory>

#include "bridge/command_table.hpp"
#include "ports/sign_in/sign_in.hpp"

namespace launcher {

// authenticate {login, pwd, mode} → null, or an AppErr object.
CommandSpec authenticate_command(std::shared_ptr<LockedSecureStore> secure_store,
                                 std::shared_ptr<AuthProviderPort> auth_provider);

}  // namespace launcher
