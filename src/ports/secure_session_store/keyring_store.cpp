#include "ports/secure_session_store/keyring_store.hpp"

#include "core/text.hpp"
#include "core/try.hpp"

namespace launcher {

namespace {

constexpr std::string_view kComponent = "ornevaldis-keyring v1";
constexpr std::string_view kCreatePrefix = "Error while creating keyring entry: ";
constexpr std::string_view kGetPrefix = "Error while getting password for keyring entry: ";
constexpr std::string_view kSetPrefix = "Error while setting password for keyring entry: ";
constexpr std::string_view kDeletePrefix = "Error while deleting password for keyring entry: ";
constexpr std::string_view kBadEncoding = "Password cannot be UTF-8 encoded";

std::string too_long(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
         std::to_string(limit) + " chars";
}

std::string vault_error_text(const VaultError& error) {
  switch (error.kind) {
    case VaultError::Kind::NoEntry:
      return "No matching entry found in secure storage";
    case VaultError::Kind::NoStorageAccess:
      return "Couldn't access platform secure storage: " + error.detail;
    case VaultError::Kind::PlatformFailure:
      return "Platform secure storage failure: " + error.detail;
  }
  return "Platform secure storage failure: " + error.detail;
}

AppErr failure(std::string_view prefix, std::string_view text) {
  return AppErr::auth(std::string(prefix) + std::string(text));
}

// The entry description's own limits (the password is checked separately, by set_password).
[[nodiscard]] std::expected<void, AppErr> check_entry(std::string_view service,
                                                      std::string_view user) {
  if (user.size() > KeyRingStore::kUserLimit) {
    return std::unexpected(failure(kCreatePrefix, too_long("user", KeyRingStore::kUserLimit)));
  }
  if (KeyRingStore::comment(service, user).size() > KeyRingStore::kCommentLimit) {
    return std::unexpected(
        failure(kCreatePrefix, too_long("comment", KeyRingStore::kCommentLimit)));
  }
  return {};
}

}  // namespace

KeyRingStore::KeyRingStore(std::shared_ptr<Vault> vault) : vault_(std::move(vault)) {}

std::string KeyRingStore::target_name(std::string_view service, std::string_view user) {
  return std::string(user) + "." + std::string(service);
}

std::string KeyRingStore::comment(std::string_view service, std::string_view user) {
  return std::string(kComponent) + " for service '" + std::string(service) + "', user '" +
         std::string(user) + "'";
}

std::expected<std::optional<std::string>, AppErr> KeyRingStore::get_password(
    std::string_view service, std::string_view user) const {
  TRY(check_entry(service, user));
  auto blob = vault_->read(target_name(service, user));
  if (!blob)
    return std::unexpected(failure(kGetPrefix, vault_error_text(blob.error())));
  auto password = utf16le_to_utf8(*blob);
  if (!password)
    return std::unexpected(failure(kGetPrefix, kBadEncoding));
  return password;
}

std::expected<void, AppErr> KeyRingStore::set_password(std::string_view service,
                                                       std::string_view user,
                                                       std::string_view password) {
  if (auto checked = check_entry(service, user); !checked)
    return checked;
  auto blob = utf8_to_utf16le(password);
  if (!blob)
    return std::unexpected(failure(kSetPrefix, kBadEncoding));
  if (blob->size() > kPasswordByteLimit) {
    return std::unexpected(failure(kSetPrefix, too_long("password", kPasswordByteLimit)));
  }
  auto written = vault_->write({.target_name = target_name(service, user),
                                .comment = comment(service, user),
                                .user_name = std::string(user),
                                .blob = std::move(*blob)});
  if (!written)
    return std::unexpected(failure(kSetPrefix, vault_error_text(written.error())));
  return {};
}

std::expected<bool, AppErr> KeyRingStore::delete_password(std::string_view service,
                                                          std::string_view user) {
  TRY(check_entry(service, user));
  auto removed = vault_->remove(target_name(service, user));
  if (removed)
    return true;
  if (removed.error().kind == VaultError::Kind::NoEntry)
    return false;
  return std::unexpected(failure(kDeletePrefix, vault_error_text(removed.error())));
}

}  // namespace launcher
