#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <string>
#include <utility>

#include "core/wire_types.hpp"
#include "ports/auth_provider_port/auth_provider_port.hpp"
#include "ports/secure_session_store/locked_secure_store.hpp"

namespace launcher {

// The vault service name under which sign-in passwords are kept.
inline constexpr std::string_view kCredentialsService = "korvel_credentials";

// Checks the pair with the server, then keeps or removes the password according to the mode. The
// write side of the store's lock is held throughout, server request included, so sign-ins run one
// at a time and the vault is touched only after the server has answered.
[[nodiscard]] asio::awaitable<std::expected<void, AppErr>> authenticate(LockedSecureStore& store,
                                                                        AuthProviderPort& provider,
                                                                        std::string login,
                                                                        std::string password,
                                                                        AuthMode mode);

// The stored password of `login`, under the read side of the store's lock.
[[nodiscard]] asio::awaitable<std::expected<std::pair<std::string, std::string>, AppErr>>
find_user_credentials(LockedSecureStore& store, std::string login);

}  // namespace launcher
