#pragma once

#include <memory>

#include "bridge/command_table.hpp"
#include "ports/sign_in/sign_in.hpp"

namespace launcher {

// find_user_credentials {login} → [login, password], or an AppErr object.
CommandSpec find_user_credentials_command(std::shared_ptr<LockedSecureStore> secure_store);

}  // namespace launcher
