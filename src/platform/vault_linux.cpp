// The Secret Service (gnome-keyring, KWallet, KeePassXC…) through libsecret: one item per target
// name, with the target name as its only lookup attribute and the blob as a binary secret.

#include <libsecret/secret.h>

#include "platform/vault.hpp"

namespace launcher {

namespace {

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "org.ornevaldis.launcher.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

// Failures to reach the service (no session bus, no Secret Service on it, a locked collection
// that cannot be unlocked without a prompt) versus everything else.
VaultError classify(GError* error) {
  const bool no_access = error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR ||
                         (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED);
  VaultError out{no_access ? VaultError::Kind::NoStorageAccess : VaultError::Kind::PlatformFailure,
                 error->message != nullptr ? error->message : "unknown error"};
  g_error_free(error);
  return out;
}

class SecretServiceVault final : public Vault {
 public:
  [[nodiscard]] std::expected<std::string, VaultError> read(std::string_view target_name) override {
    const std::string target(target_name);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(credential_schema(), nullptr, &error,
                                                            "target", target.c_str(), nullptr);
    if (error != nullptr)
      return std::unexpected(classify(error));
    if (value == nullptr) {
      return std::unexpected(VaultError{VaultError::Kind::NoEntry, "no item for this target"});
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string blob(bytes, length);
    secret_value_unref(value);
    return blob;
  }

  [[nodiscard]] std::expected<void, VaultError> write(const VaultRecord& record) override {
    SecretValue* value = secret_value_new(
        record.blob.data(), static_cast<gssize>(record.blob.size()), "application/octet-stream");
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, record.comment.c_str(), value, nullptr,
        &error, "target", record.target_name.c_str(), nullptr);
    secret_value_unref(value);
    if (error != nullptr)
      return std::unexpected(classify(error));
    if (!stored) {
      return std::unexpected(
          VaultError{VaultError::Kind::PlatformFailure, "the item could not be stored"});
    }
    return {};
  }

  [[nodiscard]] std::expected<void, VaultError> remove(std::string_view target_name) override {
    const std::string target(target_name);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error,
                                                        "target", target.c_str(), nullptr);
    if (error != nullptr)
      return std::unexpected(classify(error));
    if (!removed) {
      return std::unexpected(VaultError{VaultError::Kind::NoEntry, "no item for this target"});
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Vault> make_system_vault() {
  return std::make_unique<SecretServiceVault>();
}

}  // namespace launcher
