#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "net/http_client.hpp"
#include "ports/auth_provider_port/auth_provider_port.hpp"

namespace launcher {

// Signs in with one GraphQL query to the deployment server's "/graphql" endpoint. The credentials
// travel only as GraphQL variable values, so every character reaches the server unchanged.
//
// Outcomes: `success` true under data.launcherAuthenticateUser → success, whatever the status;
// 401 → Auth "Auth network error: 401 Unauthorized" (body not read); no response or time-out →
// Network "Auth network error: <description>"; a body that breaks off or is not one JSON value →
// Any "Auth parse failed: <description>"; anything else → Auth "Authentication failed".
class OrnevaldisServerAuthProvider final : public AuthProviderPort {
 public:
  // The whole sign-in request, connection to last byte, must end within this time. The store's
  // write lock is held for as long as a sign-in lasts, so a server that never answers must not
  // hold it for ever; 30 seconds leaves a slow server room to check a password.
  static constexpr std::chrono::seconds kSignInTimeout{30};

  OrnevaldisServerAuthProvider(std::string server_url, std::shared_ptr<HttpClient> http,
                               std::chrono::milliseconds timeout = kSignInTimeout);

  [[nodiscard]] asio::awaitable<std::expected<void, AppErr>> authenticate(
      const std::string& login, const std::string& password) override;

  // The request body: {"query": <document>, "variables": {"username": …, "password": …}}.
  static std::string request_body(const std::string& login, const std::string& password);

 private:
  const std::string server_url_;
  const std::shared_ptr<HttpClient> http_;
  const std::chrono::milliseconds timeout_;
};

}  // namespace launcher
