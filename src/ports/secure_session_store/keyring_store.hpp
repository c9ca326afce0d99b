#pragma once

#include <memory>
#include <string>

#include "platform/vault.hpp"
#include "ports/secure_session_store/secure_session_store.hpp"

namespace launcher {

// Keeps each password in the system vault under the target name "<user>.<service>", as its
// UTF-16 little-endian code units without terminator, so that entries written on one run (or by
// the Windows build of the launcher) are read back unchanged.
//
// Limits, checked in this order before any vault call: user 513 bytes, comment 256 bytes (the
// comment names this component, the service and the user), password 1280 UTF-16 code units.
// Failure messages: "<step prefix><vault error text>", for instance
// "Error while getting password for keyring entry: No matching entry found in secure storage".
class KeyRingStore final : public SecureSessionStore {
 public:
  static constexpr std::size_t kUserLimit = 513;
  static constexpr std::size_t kCommentLimit = 256;
  static constexpr std::size_t kPasswordByteLimit = 2560;  // as UTF-16: 1280 code units

  explicit KeyRingStore(std::shared_ptr<Vault> vault);

  [[nodiscard]] std::expected<std::optional<std::string>, AppErr> get_password(
      std::string_view service, std::string_view user) const override;
  [[nodiscard]] std::expected<void, AppErr> set_password(std::string_view service,
                                                         std::string_view user,
                                                         std::string_view password) override;
  [[nodiscard]] std::expected<bool, AppErr> delete_password(std::string_view service,
                                                            std::string_view user) override;

  // "<user>.<service>"
  static std::string target_name(std::string_view service, std::string_view user);
  // The entry's one-line description.
  static std::string comment(std::string_view service, std::string_view user);

 private:
  std::shared_ptr<Vault> vault_;
};

}  // namespace launcher
