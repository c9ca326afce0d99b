#include "ports/sign_in/sign_in.hpp"

#include "core/try.hpp"

namespace launcher {

asio::awaitable<std::expected<void, AppErr>> authenticate(LockedSecureStore& store,
                                                          AuthProviderPort& provider,
                                                          std::string login, std::string password,
                                                          AuthMode mode) {
  auto vault = co_await store.write();
  auto outcome = co_await provider.authenticate(login, password);

  if (outcome) {
    if (mode == AuthMode::Memo)
      co_return vault->set_password(kCredentialsService, login, password);
    CO_TRY(vault->delete_password(kCredentialsService, login));
    co_return std::expected<void, AppErr>{};
  }
  // A refusal says the stored password is wrong; no response or an unreadable answer says nothing
  // about it, so the vault stays as it was.
  if (outcome.error().kind == AppErr::Kind::Auth)
    CO_TRY(vault->delete_password(kCredentialsService, login));
  co_return outcome;
}

asio::awaitable<std::expected<std::pair<std::string, std::string>, AppErr>> find_user_credentials(
    LockedSecureStore& store, std::string login) {
  auto vault = co_await store.read();
  auto password = CO_TRY(vault->get_password(kCredentialsService, login));
  if (!password) {
    co_return std::unexpected(AppErr::auth("No credentials found for this user: " + login));
  }
  co_return std::pair{std::move(login), std::move(*password)};
}

}  // namespace launcher
