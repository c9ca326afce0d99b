/*
 * Runs the sign-in provider against a local HTTP server and checks how each answer becomes a
 * success or an AppErr kind and message. The user name picks the answer: the POST handler reads it
 * from the request's GraphQL variables and hands it to answer(), and the table of expectations is
 * keyed by the same name. The handler records requests on the server's side, so the test shares
 * them with it under a mutex. Two further tests check that unusual credentials arrive intact and
 * that an unreachable server counts as a network failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "core/json.hpp"
#include "ports/auth_provider_port/ornevaldis_server_auth_provider.hpp"
#include "support/local_http_server.hpp"
#include "support/run_task.hpp"

namespace launcher {
namespace {

using launcher::testing::LocalHttpServer;
using launcher::testing::run_task;

constexpr const char* kAccepted = R"({"data":{"launcherAuthenticateUser":{"success":true}}})";
// Mixes characters that JSON must escape (quote, backslash, newline, tab) with characters of two,
// three and four UTF-8 bytes, so a slip in escaping or encoding changes the text.
constexpr const char* kUnusualPassword = "quote \" backslash \\ line\nbreak \t tab é ü 中文 😀 end";

// What the sign-in server answers, chosen by the user name of the request.
void answer(const std::string& login, httplib::Response& res) {
  const auto json = [&](int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
  };
  if (login == "bare-success")
    return json(200, kAccepted);
  if (login == "full-success") {
    return json(200, R"({"data":{"launcherAuthenticateUser":{"success":true,"errorType":null,)"
                     R"("lang":"fr","username":"full-success","password":null}}})");
  }
  if (login == "success-false") {
    return json(
        200,
        R"({"data":{"launcherAuthenticateUser":{"success":false,"errorType":"invalid_cred"}}})");
  }
  if (login == "success-string")
    return json(200, R"({"data":{"launcherAuthenticateUser":{"success":"true"}}})");
  if (login == "data-null")
    return json(200, R"({"data":null,"errors":[{"message":"invalid_cred"}]})");
  if (login == "data-not-object")
    return json(200, R"({"data":[true]})");
  if (login == "500-success")
    return json(500, kAccepted);
  if (login == "401")
    return json(401, kAccepted);
  if (login == "html") {
    res.set_content("<!DOCTYPE html><html><body>Bad gateway</body></html>", "text/html");
    return;
  }
  if (login == "trailing")
    return json(200, std::string(kAccepted) + " garbage");
  if (login == "whitespace-after")
    return json(200, std::string(kAccepted) + " \r\n\t ");
  if (login == "empty")
    return json(200, "");
  if (login == "broken-off") {
    // Announces 500 bytes but sends only the first 20 of kAccepted; the next call has offset 20
    // and returns false, which ends the transfer. The client thus gets a good status and headers
    // but a body that never completes.
    res.set_content_provider(500, "application/json",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0)
                                 return false;
                               sink.write(kAccepted, 20);
                               return true;
                             });
    return;
  }
  if (login == "silent") {
    // Sleeps four times as long as the test's 300 ms time-out, so the client gives up before an
    // answer that would otherwise be accepted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    return json(200, kAccepted);
  }
  // A user name without a branch above ends here, such as "unknown-user-404", and so does the
  // empty name passed for a body that is not a JSON object.
  json(404, "{}");
}

// One row of the table: the login both selects the server's answer and labels the row when an
// expectation fails.
struct Expect {
  const char* login;
  std::optional<AppErr::Kind> kind;  // nothing: success
  std::string message;               // exact, or a prefix when `prefix_only`
  bool prefix_only = false;
};

TEST(OrnevaldisServerAuthProvider, EvaluatesEveryKindOfAnswer) {
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::vector<httplib::Headers> headers;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/graphql", [&](const httplib::Request& req, httplib::Response& res) {
      {
        // The inner block frees the mutex before answer() runs; otherwise the silent answer would
        // sleep with it held and block the test's own lock after the loop.
        std::lock_guard lock(mutex);
        bodies.push_back(req.body);
        headers.push_back(req.headers);
      }
      // Parsing with exceptions off gives a discarded value for malformed text, which is_object()
      // then turns away.
      const auto body = Json::parse(req.body, nullptr, false);
      answer(body.is_object() ? body["variables"]["username"].get<std::string>() : "", res);
    });
  });
  // A short time-out so that the silent server's row ends quickly.
  OrnevaldisServerAuthProvider provider(server.url(), std::make_shared<HttpClient>(),
                                        std::chrono::milliseconds(300));
  const std::string graphql = server.url("/graphql");
  const std::string decode = "Auth parse failed: error decoding response body: ";

  // The same accepted body succeeds with status 500 but is refused with 401, so 401 is decided
  // before the body is read as an answer. Only the boolean true counts as success, not the string
  // "true". In the "trailing" row kAccepted fills columns 1 to 54 and the space is column 55, so
  // the first stray character is at column 56.
  const Expect rows[] = {
      {"bare-success", std::nullopt, ""},
      {"full-success", std::nullopt, ""},
      {"500-success", std::nullopt, ""},
      {"whitespace-after", std::nullopt, ""},
      {"success-false", AppErr::Kind::Auth, "Authentication failed"},
      {"success-string", AppErr::Kind::Auth, "Authentication failed"},
      {"data-null", AppErr::Kind::Auth, "Authentication failed"},
      {"data-not-object", AppErr::Kind::Auth, "Authentication failed"},
      {"unknown-user-404", AppErr::Kind::Auth, "Authentication failed"},
      {"401", AppErr::Kind::Auth, "Auth network error: 401 Unauthorized"},
      {"html", AppErr::Kind::Any, decode + "expected value at line 1 column 1"},
      {"trailing", AppErr::Kind::Any, decode + "trailing characters at line 1 column 56"},
      {"empty", AppErr::Kind::Any, decode + "EOF while parsing a value at line 1 column 0"},
      {"broken-off", AppErr::Kind::Any,
       "Auth parse failed: request or response body error: ", true},
      {"silent", AppErr::Kind::Network,
       "Auth network error: error sending request for url (" + graphql + "): ", true},
  };
  for (const auto& row : rows) {
    const std::string login = row.login;
    const std::string password = "pw-of-" + login;
    auto outcome = run_task(provider.authenticate(login, password));
    if (!row.kind) {
      EXPECT_TRUE(outcome.has_value()) << login << ": " << outcome.error().message;
      continue;
    }
    ASSERT_FALSE(outcome.has_value()) << login;
    EXPECT_EQ(outcome.error().kind, *row.kind) << login;
    if (row.prefix_only) {
      EXPECT_TRUE(outcome.error().message.starts_with(row.message))
          << login << ": " << outcome.error().message;
    } else {
      EXPECT_EQ(outcome.error().message, row.message) << login;
    }
    // Neither the password nor the server's own error text may show up in a message; the
    // "success-false" and "data-null" answers carry "invalid_cred" to test the latter.
    EXPECT_EQ(outcome.error().message.find(password), std::string::npos) << login;
    EXPECT_EQ(outcome.error().message.find("invalid_cred"), std::string::npos) << login;
  }

  // Every request: one anonymous query with declared variables, compact JSON, and only the
  // JSON content type besides the default Accept.
  std::lock_guard lock(mutex);
  // One request per row, so a time-out or a broken body causes no second attempt. The sign-ins ran
  // one after another, so index i means the same row in bodies, headers and rows.
  ASSERT_EQ(bodies.size(), std::size(rows));
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto body = Json::parse(bodies[i]);
    // dump() without an indent adds no whitespace, so the parsed body gives back the same text
    // only if it was sent compact.
    EXPECT_EQ(body.dump(), bodies[i]) << "not compact JSON";
    EXPECT_EQ(body.size(), 2u);
    const auto query = body["query"].get<std::string>();
    EXPECT_TRUE(query.starts_with("query($username: String!, $password: String!)")) << query;
    EXPECT_EQ(query.find(rows[i].login), std::string::npos) << "credentials inside the document";
    EXPECT_EQ(body["variables"], (Json{{"username", rows[i].login},
                                       {"password", std::string("pw-of-") + rows[i].login}}));
    EXPECT_EQ(headers[i].find("Content-Type")->second, "application/json");
    EXPECT_EQ(headers[i].find("Accept")->second, "*/*");
    EXPECT_EQ(headers[i].count("Cookie") + headers[i].count("Authorization"), 0u);
  }
}

TEST(OrnevaldisServerAuthProvider, CredentialsReachTheServerUnchanged) {
  std::mutex mutex;
  Json variables;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/graphql", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      variables = Json::parse(req.body)["variables"];
      res.set_content(kAccepted, "application/json");
    });
  });
  OrnevaldisServerAuthProvider provider(server.url(), std::make_shared<HttpClient>());
  // The raw string keeps its leading and trailing space, its quotes and its backslash, so trimming
  // the name would fail the comparison below.
  const std::string login = R"( Jean "Dupont"\ )";
  auto outcome = run_task(provider.authenticate(login, kUnusualPassword));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  std::lock_guard lock(mutex);
  EXPECT_EQ(variables["username"], login);
  EXPECT_EQ(variables["password"], kUnusualPassword);
}

TEST(OrnevaldisServerAuthProvider, ServerDownIsANetworkFailure) {
  const std::string base = launcher::testing::unused_local_url();
  OrnevaldisServerAuthProvider provider(base, std::make_shared<HttpClient>());
  auto outcome = run_task(provider.authenticate("someone", kUnusualPassword));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, AppErr::Kind::Network);
  const auto prefix = "Auth network error: error sending request for url (" + base + "/graphql): ";
  EXPECT_TRUE(outcome.error().message.starts_with(prefix)) << outcome.error().message;
  // The prefix alone would be no help to a reader, so some description of the cause must follow
  // it.
  EXPECT_GT(outcome.error().message.size(), prefix.size());
  EXPECT_EQ(outcome.error().message.find(kUnusualPassword), std::string::npos);
}

}  // namespace
}  // namespace launcher
