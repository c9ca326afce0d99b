#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <string>

#include "core/wire_types.hpp"

namespace launcher {

// Checks a user name and password against the deployment server. Every outcome is success or an
// AppErr; the call keeps no state, and calls may overlap.
class AuthProviderPort {
 public:
  virtual ~AuthProviderPort() = default;
  // The texts are used exactly as given (no trimming, no case change) and must outlive the call.
  [[nodiscard]] virtual asio::awaitable<std::expected<void, AppErr>> authenticate(
      const std::string& login, const std::string& password) = 0;
};

}  // namespace launcher
