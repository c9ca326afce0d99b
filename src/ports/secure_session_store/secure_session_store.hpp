#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/wire_types.hpp"

namespace launcher {

// Passwords kept per (service name, user name). Every failure is an AppErr of the variant Auth.
// Operations are synchronous; the store does no locking of its own.
class SecureSessionStore {
 public:
  virtual ~SecureSessionStore() = default;
  // The stored password; nullopt means "no password" (an implementation may instead report a
  // missing entry as a failure, as KeyRingStore does).
  [[nodiscard]] virtual std::expected<std::optional<std::string>, AppErr> get_password(
      std::string_view service, std::string_view user) const = 0;
  // Creates or replaces the entry. A failure leaves the previous entry as it was.
  [[nodiscard]] virtual std::expected<void, AppErr> set_password(std::string_view service,
                                                                 std::string_view user,
                                                                 std::string_view password) = 0;
  // True when an entry existed and was removed, false when there was none.
  [[nodiscard]] virtual std::expected<bool, AppErr> delete_password(std::string_view service,
                                                                    std::string_view user) = 0;
};

}  // namespace launcher
