#include "ports/auth_provider_port/ornevaldis_server_auth_provider.hpp"

#include <optional>

#include "net/json_body.hpp"

namespace launcher {

namespace {

// One anonymous query; the two arguments come from declared variables, never from the text.
constexpr const char* kSignInDocument =
    "query($username: String!, $password: String!) { launcherAuthenticateUser(username: "
    "$username, password: $password) { success errorType lang username password } }";

constexpr long kUnauthorized = 401;

// Follows `names` through nested objects; a value that is not an object finds nothing.
const Json* lookup(const Json& root, std::initializer_list<const char*> names) {
  const Json* at = &root;
  for (const char* name : names) {
    if (!at->is_object())
      return nullptr;
    const auto found = at->find(name);
    if (found == at->end())
      return nullptr;
    at = &*found;
  }
  return at;
}

}  // namespace

OrnevaldisServerAuthProvider::OrnevaldisServerAuthProvider(std::string server_url,
                                                           std::shared_ptr<HttpClient> http,
                                                           std::chrono::milliseconds timeout)
    : server_url_(std::move(server_url)), http_(std::move(http)), timeout_(timeout) {}

std::string OrnevaldisServerAuthProvider::request_body(const std::string& login,
                                                       const std::string& password) {
  Json body = Json::object();
  body["query"] = kSignInDocument;
  body["variables"] = Json::object();
  body["variables"]["username"] = login;
  body["variables"]["password"] = password;
  return dump_json(body);
}

asio::awaitable<std::expected<void, AppErr>> OrnevaldisServerAuthProvider::authenticate(
    const std::string& login, const std::string& password) {
  HttpRequest request{
      .method = "POST",
      .url = server_url_ + "/graphql",
      .headers = {{"Content-Type", "application/json"}},
      .body = request_body(login, password),
      .timeout = timeout_,
  };

  // Streamed so that a 401 answer stops the transfer before its body is read.
  auto status = std::make_shared<std::optional<long>>();
  auto body = std::make_shared<std::string>();
  StreamSink sink{
      .on_head =
          [status](const HttpHead& head) {
            *status = head.status;
            return head.status != kUnauthorized;
          },
      .on_data =
          [body](std::span<const char> piece) {
            body->append(piece.data(), piece.size());
            return true;
          },
  };
  auto outcome = co_await http_->stream(std::move(request), std::move(sink));

  if (*status == kUnauthorized) {
    co_return std::unexpected(AppErr::auth("Auth network error: " + status_text(kUnauthorized)));
  }
  if (!outcome) {
    const auto& error = outcome.error();
    if (!status->has_value() || error.timed_out) {
      co_return std::unexpected(AppErr::network("Auth network error: " + error.describe()));
    }
    co_return std::unexpected(AppErr::any("Auth parse failed: " + error.describe()));
  }

  auto answer = parse_json_body(*body);
  if (!answer)
    co_return std::unexpected(AppErr::any("Auth parse failed: " + answer.error().describe()));
  const Json* success = lookup(*answer, {"data", "launcherAuthenticateUser", "success"});
  if (success != nullptr && success->is_boolean() && success->get<bool>())
    co_return std::expected<void, AppErr>{};
  co_return std::unexpected(AppErr::auth("Authentication failed"));
}

}  // namespace launcher
