/*
 * Feeds JSON messages to a PageBridge and compares the scripts it answers with, in full or by
 * fragments for HTTP replies. Each call of send builds a command table, a PageHttp and a bridge of
 * its own over the fixture's shared loop, runtime and client, then runs the loop on the test's
 * thread until the answer arrives or the wait is over. The local server's URL is also the scope
 * PageHttp is given, so addresses elsewhere are refused. The last test calls the script builders
 * directly, without a bridge.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "commands/dir_exists_command.hpp"
#include "core/json.hpp"
#include "core/utf8_path.hpp"
#include "net/http_client.hpp"
#include "runtime/queue_main_loop.hpp"
#include "runtime/task_runtime.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_http.hpp"
#include "support/captured_output.hpp"
#include "support/local_http_server.hpp"

namespace launcher {
namespace {

// The page's messages through the real command table and HTTP client, against a local server.
class PageBridgeTest : public ::testing::Test {
 protected:
  std::string base() const { return server_.url(); }

  // Sends one message and waits for its single answer (nothing when none comes).
  std::optional<std::string> send(const std::string& message,
                                  std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    std::vector<CommandSpec> table;
    table.push_back(dir_exists_command());
    CommandTable commands(std::move(table), runtime_.executor(), loop_);
    PageHttp http(client_, base(), runtime_.executor(), loop_);
    // Opens nothing: it records the address and reports success, which the page sees as ok with a
    // null value.
    PageBridge bridge(commands, &http, [this](const std::string& address) {
      opened_ = address;
      return std::expected<void, std::string>();
    });
    std::optional<std::string> answer;
    int answers = 0;
    bridge.handle(message, [&](std::string script) {
      ++answers;
      answer = std::move(script);
    });
    // Answers posted to loop_ run only while this thread runs it. The callback writes to the
    // locals above by reference, so it has to run before they go.
    loop_.run_until([&] { return answer.has_value(); }, wait);
    EXPECT_LE(answers, 1);
    return answer;
  }

  // Declared first and so destroyed last: the client and the runtime's tasks may still be talking
  // to it while they end.
  launcher::testing::LocalHttpServer server_{[](httplib::Server& server) {
    server.Get("/ping", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Server", "test");
      // The length is given because the text holds a zero byte: from the bare literal, the string
      // would end after pong, at 4 bytes instead of 6.
      response.set_content(std::string("pong\0\xff", 6), "application/octet-stream");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://example.com/elsewhere");
    });
    server.Post("/graphql", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 401;
      // Echoes the content type and the body in one text, so that a single check covers both.
      response.set_content(request.get_header_value("Content-Type") + "|" + request.body,
                           "text/plain");
    });
  }};
  // Declared before runtime_ and so destroyed after it: tasks that end late can still post to the
  // loop.
  QueueMainLoop loop_;
  TaskRuntime runtime_;
  HttpClient client_;  // goes first: requests still running fail and their tasks end on runtime_
  std::optional<std::string> opened_;
};

// An existing folder as a JSON text (a Windows path's backslashes escaped).
std::string existing_folder_json() {
  // The result carries its own quotes, so callers splice it into a message without adding any.
  return dump_json(Json(utf8_of(std::filesystem::temp_directory_path())));
}

TEST_F(PageBridgeTest, AnswersCommandsAndRefusesWhatThePageMayNotDo) {
  const auto dir = existing_folder_json();
  struct Row {
    std::string message;
    std::string reply;
  };
  // Ids 1 to 3 go through the command table, which holds dir_exists alone: a good call, an unknown
  // name, an argument of the wrong type. In 5 and 6 the scheme decides whether an address is
  // opened, 7 is refused by its kind, and 8 because its URL lies outside the server's.
  const Row rows[] = {
      {R"({"id":1,"kind":"invoke","cmd":"dir_exists","args":{"path":)" + dir + R"(}})",
       R"(window.__ornevaldisReply(1, {"ok":true,"value":true});)"},
      {R"({"id":2,"kind":"invoke","cmd":"dir_exist","args":{}})",
       R"(window.__ornevaldisReply(2, {"ok":false,"error":"command dir_exist not found"});)"},
      {R"({"id":3,"kind":"invoke","cmd":"dir_exists","args":{"path":5}})",
       R"(window.__ornevaldisReply(3, {"ok":false,"error":"invalid args `path` for command `dir_exists`: invalid type: integer `5`, expected a string"});)"},
      {R"({"id":4,"kind":"listen","event":"progress"})",
       R"(window.__ornevaldisReply(4, {"ok":true,"value":null});)"},
      {R"({"id":5,"kind":"open","url":"file:///bin/sh"})",
       R"(window.__ornevaldisReply(5, {"ok":false,"error":"not allowed to open this address: only http:// and https:// are"});)"},
      {R"({"id":6,"kind":"open","url":"https://portal.example/"})",
       R"(window.__ornevaldisReply(6, {"ok":true,"value":null});)"},
      {R"({"id":7,"kind":"window","action":"minimize"})",
       R"(window.__ornevaldisReply(7, {"ok":false,"error":"window is not allowed"});)"},
      {R"({"id":8,"kind":"http","method":"GET","url":"http://example.com/","headers":{}})",
       R"(window.__ornevaldisReply(8, {"ok":false,"error":"url not allowed on the configured scope: http://example.com/"});)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(send(row.message), row.reply) << row.message;
  }
  EXPECT_EQ(opened_, "https://portal.example/");
}

TEST_F(PageBridgeTest, PerformsRequestsUnderTheServerUrl) {
  auto get = send(R"({"id":"g","kind":"http","method":"GET","url":")" + base() +
                  R"(/ping","headers":{},"body":null,"timeoutSecs":5})");
  ASSERT_TRUE(get.has_value());
  EXPECT_NE(get->find(R"("status":200)"), std::string::npos) << *get;
  // Header names come out in lower case: the server set X-Server.
  EXPECT_NE(get->find(R"("x-server":"test")"), std::string::npos) << *get;
  // The bytes 70 6F 6E 67 00 FF in Base64: the zero byte and the one that is not UTF-8 both
  // survive.
  EXPECT_NE(get->find(R"("bodyBase64":"cG9uZwD/")"), std::string::npos) << *get;

  // Statuses other than 2xx are answers too; headers and body reach the server as given.
  auto post = send(R"({"id":9,"kind":"http","method":"POST","url":")" + base() +
                   R"(/graphql","headers":{"Content-Type":"application/json"},"body":"{}"})");
  ASSERT_TRUE(post.has_value());
  EXPECT_NE(post->find(R"("status":401)"), std::string::npos) << *post;
  // Base64 of application/json|{}, the server's echo of what was sent.
  EXPECT_NE(post->find(R"("bodyBase64":"YXBwbGljYXRpb24vanNvbnx7fQ==")"), std::string::npos)
      << *post;

  // A redirect is handed to the page as it is, never followed off the server.
  auto moved = send(R"({"id":10,"kind":"http","method":"GET","url":")" + base() +
                    R"(/moved","headers":{}})");
  ASSERT_TRUE(moved.has_value());
  EXPECT_NE(moved->find(R"("status":302)"), std::string::npos) << *moved;
  EXPECT_NE(moved->find(R"("location":"http://example.com/elsewhere")"), std::string::npos)
      << *moved;
}

TEST_F(PageBridgeTest, MessagesWithoutAnIdCannotBeAnswered) {
  testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
  const auto no_wait = std::chrono::milliseconds(0);
  EXPECT_FALSE(send(R"({"kind":"invoke","cmd":"dir_exists"})", no_wait).has_value());
  EXPECT_FALSE(send("not json", no_wait).has_value());
  EXPECT_EQ(captured_stderr.take(),
            "page message without an id ignored\npage message without an id ignored\n");
}

TEST_F(PageBridgeTest, RefusesDeepOrLargeMessagesAndAnswersTheNext) {
  // 100000 bytes, far below the size limit, so depth alone gets this refused. The objects below
  // stay unclosed, 5 bytes a level and 250000 in all: the depth must be noticed before the missing
  // end, or the reply would be the one for text that is not JSON.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  std::string deep_objects;
  for (int i = 0; i < 50000; ++i)
    deep_objects += R"({"a":)";
  // As long as the limit by itself, so the fields around it take the message over.
  const std::string large(kMaxJsonMessageBytes, 'x');
  const std::string next = R"({"id":99,"kind":"invoke","cmd":"dir_exists","args":{"path":)" +
                           existing_folder_json() + "}}";
  struct Row {
    const char* name;
    std::string message;
    std::optional<std::string> reply;  // none: cannot be answered
  };
  // A refused message is still answered under its id, number or text, even when cut short. With
  // the nesting in the id itself, there is nothing to answer under.
  const Row rows[] = {
      {"deep arguments", R"({"id":1,"kind":"invoke","cmd":"dir_exists","args":)" + deep + "}",
       R"(window.__ornevaldisReply(1, {"ok":false,"error":"message refused: nested deeper than 128 levels"});)"},
      {"deep, unclosed objects under a text id",
       R"({"id":"s","kind":"invoke","cmd":"dir_exists","args":)" + deep_objects,
       R"(window.__ornevaldisReply("s", {"ok":false,"error":"message refused: nested deeper than 128 levels"});)"},
      {"deep request headers",
       R"({"id":2,"kind":"http","method":"GET","url":")" + base() + R"(/ping","headers":)" + deep +
           "}",
       R"(window.__ornevaldisReply(2, {"ok":false,"error":"message refused: nested deeper than 128 levels"});)"},
      {"larger than the limit",
       R"({"id":3,"kind":"http","method":"POST","url":")" + base() + R"(/graphql","body":")" +
           large + R"("})",
       R"(window.__ornevaldisReply(3, {"ok":false,"error":"message refused: longer than 4194304 bytes"});)"},
      {"cut short", R"({"id":4,"kind":"invoke","cmd":)",
       R"(window.__ornevaldisReply(4, {"ok":false,"error":"message refused: not JSON"});)"},
      {"deep id", R"({"id":)" + deep + R"(,"kind":"invoke","cmd":"dir_exists","args":{}})",
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::CapturedOutput captured_stderr(testing::OutputStream::Stderr);
    const auto reply =
        send(row.message, row.reply ? std::chrono::seconds(10) : std::chrono::milliseconds(0));
    // Taken before the next message is sent, so that the text is this row's alone.
    const auto errors = captured_stderr.take();
    EXPECT_EQ(reply, row.reply);
    EXPECT_EQ(errors, row.reply ? "" : "page message without an id ignored\n");
    // The loop, runtime and client are those the refused message used; an ordinary command must
    // still work on them.
    EXPECT_EQ(send(next), R"(window.__ornevaldisReply(99, {"ok":true,"value":true});)");
  }
}

TEST(PageScripts, EventsAndRepliesAreScriptLiteralsEvenForTextThatIsNotUtf8) {
  struct Row {
    std::string script;
    std::string expected;
  };
  // Each broken sequence becomes one U+FFFD (EF BF BD): FF alone, C3 without its second byte, and
  // E2 82, which lacks its third byte and gives one mark, not two. This holds for event names,
  // values, errors and ids alike. Quotes are escaped, while the slash in </script> stays as it is.
  const Row rows[] = {
      {emit_script("progress", Json::parse(R"({"downloaded":1,"total":2,"percent":50})")),
       R"(window.__ornevaldisEmit("progress", {"downloaded":1,"total":2,"percent":50});)"},
      {emit_script("progress\xff", Json{{"name", "D\xff"}}),
       "window.__ornevaldisEmit(\"progress\xEF\xBF\xBD\", {\"name\":\"D\xEF\xBF\xBD\"});"},
      {reply_script(Json(3), command_failure("bad \xff \"quote\"</script>")),
       "window.__ornevaldisReply(3, {\"ok\":false,\"error\":\"bad \xEF\xBF\xBD "
       "\\\"quote\\\"</script>\"});"},
      {reply_script(Json("id\xc3"), Json::array({"a\xe2\x82", "b"})),
       "window.__ornevaldisReply(\"id\xEF\xBF\xBD\", {\"ok\":true,\"value\":[\"a\xEF\xBF\xBD\","
       "\"b\"]});"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.script, row.expected);
  }
}

}  // namespace
}  // namespace launcher
