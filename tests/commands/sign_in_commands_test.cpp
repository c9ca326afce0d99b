// The two sign-in commands through the real dispatcher, with the real server client (against a
// local server) and the real vault (the Secret Service of script/with-test-env).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge/command_table.hpp"
#include "commands/authenticate_command.hpp"
#include "commands/find_user_credentials_command.hpp"
#include "platform/vault.hpp"
#include "ports/auth_provider_port/ornevaldis_server_auth_provider.hpp"
#include "ports/secure_session_store/keyring_store.hpp"
#include "runtime/queue_main_loop.hpp"
#include "runtime/task_runtime.hpp"
#include "support/local_http_server.hpp"

namespace launcher {
namespace {

using launcher::testing::LocalHttpServer;

const std::string kMissing =
    "Error while getting password for keyring entry: No matching entry found in secure storage";

// Puts a success or a failure into one JSON object, so that a test can compare either kind whole
// and search its text.
Json envelope(const CommandResult& result) {
  return result ? Json{{"ok", true}, {"value", *result}}
                : Json{{"ok", false}, {"error", result.error()}};
}

// Holds back the sign-in of chosen users until the test lets it through, and watches how many
// sign-ins the server handles at once.
struct ServerWatch {
  // The server's handler threads and the test thread share these fields, so they are read and
  // written with `mutex` held; `changed` is notified when `arrived` or `gate_open` changes.
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool gate_open = false;
  int inflight = 0;
  int most_inflight = 0;
  std::vector<std::string> passwords;

  // Gives up after 20 seconds and reports nothing, so the caller's own assertions have to notice
  // that too few sign-ins came.
  void wait_for_arrivals(int count) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= count; });
  }
  void open_gate() {
    std::lock_guard lock(mutex);
    gate_open = true;
    changed.notify_all();
  }
};

class SignInCommandsTest : public ::testing::Test {
 protected:
  SignInCommandsTest()
      : server_([this](httplib::Server& s) {
          // Plays the sign-in server: records the arrival, holds the reply back for some logins,
          // then accepts a password that starts with "right" and refuses others.
          s.Post("/graphql", [this](const httplib::Request& req, httplib::Response& res) {
            const auto vars = Json::parse(req.body)["variables"];
            const auto login = vars["username"].get<std::string>();
            const auto password = vars["password"].get<std::string>();
            {
              std::unique_lock lock(watch_.mutex);
              ++watch_.arrived;
              watch_.passwords.push_back(password);
              // The count goes up and the peak is taken under one lock: two overlapping sign-ins
              // leave 2 in `most_inflight`, two in sequence leave 1.
              watch_.most_inflight = std::max(watch_.most_inflight, ++watch_.inflight);
              watch_.changed.notify_all();
              if (login.starts_with("gated")) {
                // Waiting gives up the mutex, which lets wait_for_arrivals() and open_gate() take
                // it; the 20-second cap keeps a test that never opens the gate from hanging.
                watch_.changed.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return watch_.gate_open; });
              }
            }
            // Long enough for a second, unlocked sign-in to arrive meanwhile.
            if (login.starts_with("paired"))
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
            {
              std::lock_guard lock(watch_.mutex);
              --watch_.inflight;
            }
            const bool accepted = password.starts_with("right");
            res.set_content(
                Json{{"data", {{"launcherAuthenticateUser", {{"success", accepted}}}}}}.dump(),
                "application/json");
          });
        }) {}

  // Tables may differ in the server they sign in to but share store, runtime and loop, so one
  // table's lookup reads what another table's sign-in stored.
  CommandTable table_for(const std::string& server_url) {
    auto provider = std::make_shared<OrnevaldisServerAuthProvider>(server_url, http_);
    std::vector<CommandSpec> commands;
    commands.push_back(authenticate_command(store_, provider));
    commands.push_back(find_user_credentials_command(store_));
    return {std::move(commands), runtime_.executor(), loop_};
  }

  // Dispatches one call; its answer is appended to `answers` when it arrives.
  void dispatch(const CommandTable& table, std::string_view name, Json args,
                std::vector<Json>& answers) {
    // The callback keeps a reference, so `answers` must stay alive until the reply has come.
    table.dispatch(name, std::move(args),
                   [&answers](CommandResult result) { answers.push_back(envelope(result)); });
  }

  // Runs the loop until the answer is in. If none comes it records a failure and returns a null
  // Json, so the caller never reads the front of an empty vector.
  Json call(const CommandTable& table, std::string_view name, Json args) {
    std::vector<Json> answers;
    dispatch(table, name, std::move(args), answers);
    EXPECT_TRUE(loop_.run_until([&] { return !answers.empty(); }));
    return answers.empty() ? Json() : answers.front();
  }

  Json find(const CommandTable& table, const std::string& login) {
    return call(table, "find_user_credentials", {{"login", login}});
  }

  // Declared before `server_`, and so destroyed after it, because the request handler uses it.
  ServerWatch watch_;
  LocalHttpServer server_;
  std::shared_ptr<HttpClient> http_ = std::make_shared<HttpClient>();
  std::shared_ptr<Vault> vault_ = make_system_vault();
  std::shared_ptr<LockedSecureStore> store_ =
      std::make_shared<LockedSecureStore>(std::make_unique<KeyRingStore>(vault_));
  // Reaches the same vault without going through the locked store, to prepare entries before a
  // command runs.
  KeyRingStore direct_{vault_};
  QueueMainLoop loop_;
  TaskRuntime runtime_{2};
};

TEST_F(SignInCommandsTest, ModeTable) {
  // Accepts and Refuses go to the same server, where the password decides; Unreachable alone picks
  // another table.
  enum class Server { Accepts, Refuses, Unreachable };
  struct Row {
    const char* mode;
    Server server;
    bool had_entry;
    Json answer;       // the whole envelope; for Network only the variant is compared
    const char* kept;  // the password stored afterwards; nullptr: no entry
    std::string password = "right-new";
  };
  const Json ok = {{"ok", true}, {"value", nullptr}};
  const Json refused = {{"ok", false}, {"error", {{"Auth", "Authentication failed"}}}};
  const Json network = {{"ok", false}, {"error", {{"Network", ""}}}};
  // Memo keeps an accepted password and Once removes whatever was stored; a refusal removes the
  // entry in both modes, and an unreachable server leaves it alone. In the last row the password
  // has 5 + 1276 = 1281 characters, which passes the limit of 2560 only if each counts twice
  // (2562): the server accepts it, the store refuses it and "old" stays.
  const Row rows[] = {
      {"Memo", Server::Accepts, true, ok, "right-new"},
      {"Memo", Server::Accepts, false, ok, "right-new"},
      {"Once", Server::Accepts, true, ok, nullptr},
      {"Once", Server::Accepts, false, ok, nullptr},
      {"Memo", Server::Refuses, true, refused, nullptr, "wrong"},
      {"Once", Server::Refuses, true, refused, nullptr, "wrong"},
      {"Memo", Server::Refuses, false, refused, nullptr, "wrong"},
      {"Memo", Server::Unreachable, true, network, "old"},
      {"Once", Server::Unreachable, true, network, "old"},
      {"Memo",
       Server::Accepts,
       true,
       {{"ok", false},
        {"error",
         {{"Auth",
           "Error while setting password for keyring entry: Attribute 'password' is longer than "
           "platform limit of 2560 chars"}}}},
       "old",
       "right" + std::string(1276, 'x')},
  };
  const auto reachable = table_for(server_.url());
  const auto unreachable = table_for(launcher::testing::unused_local_url());

  int number = 0;
  for (const auto& row : rows) {
    // A login of its own for each row, such as "Row 1 Élodie", keeps the rows apart and takes a
    // space and a non-ASCII letter through to the vault.
    const std::string login = "Row " + std::to_string(++number) + " Élodie";
    SCOPED_TRACE(login);
    // The keyring outlives one test run: set up each row's starting state explicitly.
    if (row.had_entry) {
      ASSERT_TRUE(direct_.set_password("korvel_credentials", login, "old"));
    } else {
      ASSERT_TRUE(direct_.delete_password("korvel_credentials", login));
    }
    const auto& table = row.server == Server::Unreachable ? unreachable : reachable;

    auto answer =
        call(table, "authenticate", {{"login", login}, {"pwd", row.password}, {"mode", row.mode}});
    if (row.server == Server::Unreachable) {
      ASSERT_TRUE(answer["error"].contains("Network")) << answer.dump();
      const auto text = answer["error"]["Network"].get<std::string>();
      EXPECT_TRUE(text.starts_with("Auth network error: error sending request for url (")) << text;
    } else {
      EXPECT_EQ(answer, row.answer);
    }
    // Searches the whole envelope, so a password quoted inside an error text is caught as well.
    EXPECT_EQ(answer.dump().find(row.password), std::string::npos) << "password in an answer";

    // The lookup is built from the store alone, so the reachable table serves for the unreachable
    // rows too.
    const auto found = find(reachable, login);
    if (row.kept != nullptr) {
      EXPECT_EQ(found, (Json{{"ok", true}, {"value", {login, row.kept}}}));
    } else {
      EXPECT_EQ(found, (Json{{"ok", false}, {"error", {{"Auth", kMissing}}}}));
    }
  }
}

TEST_F(SignInCommandsTest, LookupDuringASignInAnswersAfterIt) {
  const std::string login = "gated user";
  ASSERT_TRUE(direct_.set_password("korvel_credentials", login, "old"));
  const auto table = table_for(server_.url());

  std::vector<Json> sign_in;
  std::vector<Json> lookup;
  dispatch(table, "authenticate", {{"login", login}, {"pwd", "right-new"}, {"mode", "Memo"}},
           sign_in);
  watch_.wait_for_arrivals(1);  // the sign-in now holds the write side, waiting for the server
  dispatch(table, "find_user_credentials", {{"login", login}}, lookup);
  // The loop has to run during this half second: an early answer would be delivered by it and fail
  // the test.
  EXPECT_FALSE(loop_.run_until([&] { return !lookup.empty(); }, std::chrono::milliseconds(500)))
      << "the lookup answered while the sign-in was running";

  watch_.open_gate();
  ASSERT_TRUE(loop_.run_until([&] { return !sign_in.empty() && !lookup.empty(); }));
  EXPECT_EQ(sign_in.front(), (Json{{"ok", true}, {"value", nullptr}}));
  // It saw the vault as the sign-in left it.
  EXPECT_EQ(lookup.front(), (Json{{"ok", true}, {"value", {login, "right-new"}}}));
}

TEST_F(SignInCommandsTest, SignInsRunOneAtATime) {
  const std::string login = "paired user";
  const auto table = table_for(server_.url());
  std::vector<Json> answers;
  dispatch(table, "authenticate", {{"login", login}, {"pwd", "right-A"}, {"mode", "Memo"}},
           answers);
  dispatch(table, "authenticate", {{"login", login}, {"pwd", "right-B"}, {"mode", "Memo"}},
           answers);
  ASSERT_TRUE(loop_.run_until([&] { return answers.size() == 2; }));
  for (const auto& answer : answers)
    EXPECT_EQ(answer, (Json{{"ok", true}, {"value", nullptr}}));

  std::string second;
  {
    std::lock_guard lock(watch_.mutex);
    // The handler's 300 ms pause for "paired" logins gives an overlap time to show here as 2.
    EXPECT_EQ(watch_.most_inflight, 1) << "two sign-ins reached the server at once";
    ASSERT_EQ(watch_.passwords.size(), 2u);
    // Either call may reach the server first, so the password expected in the vault comes from the
    // order of arrival, not of dispatch.
    second = watch_.passwords[1];
  }
  EXPECT_EQ(find(table, login), (Json{{"ok", true}, {"value", {login, second}}}));
}

}  // namespace
}  // namespace launcher
