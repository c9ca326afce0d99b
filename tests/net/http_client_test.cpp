/*
 * Drives HttpClient against local servers and proxies and checks both ends of an exchange: what
 * the server's handler recorded and what the client returned. Simple cases block on one request
 * through the fixture; the concurrency cases spawn coroutines on their own io_context or call
 * start() with a callback. Handlers run on other threads than the test body, so state they write
 * is atomic or guarded by a mutex, and those that hold a request back are let go by a flag or a
 * bounded wait. The proxy cases hand the client scripted routes instead of the system's settings.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

#include "net/http_client.hpp"
#include "support/environment.hpp"
#include "support/local_http_server.hpp"
#include "support/run_task.hpp"
#include "support/test_proxies.hpp"

namespace launcher {
namespace {

using launcher::testing::LocalHttpServer;
using launcher::testing::run_task;

// GoogleTest builds a new fixture object for each test, so a test may shut client_ down without
// harm to the next one.
class HttpClientTest : public ::testing::Test {
 protected:
  // Blocks until the awaitable has finished, so that a test reads as straight-line code. A failure
  // comes back inside SendResult, so check has_value() before reading the status or body.
  [[nodiscard]] SendResult send(HttpRequest request) {
    return run_task(client_.send(std::move(request)));
  }

  // As a fixture member it outlives the servers, which are locals of the test bodies.
  HttpClient client_;
};

TEST_F(HttpClientTest, SendsExactlyTheGivenRequestWithDefaultAccept) {
  // The handlers hold references to these locals. They are declared before the server because
  // locals are destroyed in reverse order, so the server is gone before what it writes to.
  std::mutex mutex;
  httplib::Headers seen_headers;
  std::string seen_body;
  std::string seen_method;
  LocalHttpServer server([&](httplib::Server& s) {
    // One recorder serves both routes, and each request overwrites the values of the one before.
    // The checks on the GET must therefore come before the POST is sent.
    auto record = [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen_headers = req.headers;
      seen_body = req.body;
      seen_method = req.method;
      res.set_header("X-Reply", "yes");
      // The two escaped bytes are one UTF-8 character, there to show that the body reaches the
      // caller byte for byte.
      res.set_content("answer \xc3\xa9", "text/plain");
    };
    s.Get("/get", record);
    s.Post("/post", record);
  });

  auto got = send({.url = server.url("/get")});
  ASSERT_TRUE(got.has_value()) << got.error().describe();
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "answer \xc3\xa9");
  EXPECT_EQ(find_header(got->headers, "x-reply"), "yes");
  {
    // The inner scope gives the lock back before the POST. Held any longer, it would block the
    // handler and the POST would never be answered.
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen_method, "GET");
    EXPECT_EQ(seen_headers.find("Accept")->second, "*/*");
    EXPECT_EQ(seen_headers.count("Content-Type"), 0u);
    EXPECT_EQ(seen_headers.count("Cookie"), 0u);
    EXPECT_EQ(seen_headers.count("Authorization"), 0u);
  }

  // After the C++ escapes the JSON still holds its own: a backslash before the quote, a doubled
  // backslash, and a backslash followed by n rather than a line break. Escaping the text again or
  // changing its encoding on the way would make seen_body differ.
  const std::string body = "{\"p\":\"quote \\\" backslash \\\\ line\\n \xc3\xa9\"}";
  auto posted = send({.method = "POST",
                      .url = server.url("/post"),
                      .headers = {{"Content-Type", "application/json"}},
                      .body = body});
  ASSERT_TRUE(posted.has_value()) << posted.error().describe();
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen_method, "POST");
  EXPECT_EQ(seen_body, body);
  // Headers is a multimap, so a default Content-Type sent beside the caller's own would show up
  // here as 2.
  EXPECT_EQ(seen_headers.count("Content-Type"), 1u);
  EXPECT_EQ(seen_headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(seen_headers.find("Accept")->second, "*/*");
  // With "Expect: 100-continue" a client holds the body back until the server gives an interim
  // reply, so the header must not be added unasked.
  EXPECT_EQ(seen_headers.count("Expect"), 0u);
}

// A 500 is a complete exchange, so it arrives as a value with its body. The error side is kept for
// exchanges that break down, and callers must look at the status themselves.
TEST_F(HttpClientTest, ErrorStatusesAreResponses) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Post("/graphql", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("{}", "application/json");
    });
  });
  auto got = send({.method = "POST", .url = server.url("/graphql"), .body = "{}"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, 500);
  EXPECT_EQ(got->body, "{}");
}

TEST_F(HttpClientTest, FollowsUpToTenRedirects) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // matches[0] is the whole path, matches[1] the digits caught by the group.
      const int left = std::stoi(req.matches[1]);
      if (left == 0) {
        res.set_content("arrived", "text/plain");
      } else {
        // Each hop points to the number one lower, so /hop/10 takes ten redirects and eleven
        // requests to reach /hop/0, while /hop/11 needs one redirect too many.
        res.set_redirect("/hop/" + std::to_string(left - 1));
      }
    });
  });
  auto ten = send({.url = server.url("/hop/10")});
  ASSERT_TRUE(ten.has_value()) << ten.error().describe();
  EXPECT_EQ(ten->body, "arrived");

  auto eleven = send({.url = server.url("/hop/11")});
  ASSERT_FALSE(eleven.has_value());
  EXPECT_EQ(eleven.error().kind, HttpError::Kind::Redirect);
  // The text names the URL first asked for, /hop/11, not the hop at which the client gave up. Only
  // the start is compared because the cause follows it.
  EXPECT_TRUE(eleven.error().describe().starts_with("error following redirect for url (" +
                                                    server.url("/hop/11") + "): "))
      << eleven.error().describe();
}

TEST_F(HttpClientTest, DescribesFailuresBeforeAResponse) {
  const std::string down = launcher::testing::unused_local_url() + "/graphql";
  struct Case {
    std::string url;
    HttpError::Kind kind;
    std::string prefix;
  };
  // The first URL is well formed and fails when the request is sent, which gives Kind::Request.
  // The other two are refused for the URL itself, one being no URL and the other having a scheme
  // the client does not take, which gives Kind::Builder.
  const Case cases[] = {
      {down, HttpError::Kind::Request, "error sending request for url (" + down + "): "},
      {"not a url", HttpError::Kind::Builder, "builder error for url (not a url): "},
      {"ftp://127.0.0.1/x", HttpError::Kind::Builder,
       "builder error for url (ftp://127.0.0.1/x): "},
  };
  for (const auto& c : cases) {
    auto got = send({.method = "POST", .url = c.url, .body = "{}"});
    ASSERT_FALSE(got.has_value()) << c.url;
    EXPECT_EQ(got.error().kind, c.kind) << c.url;
    const auto text = got.error().describe();
    EXPECT_TRUE(text.starts_with(c.prefix)) << text;
    // Each prefix ends in a colon and a space, so a longer text means that some cause follows; its
    // wording is left open.
    EXPECT_GT(text.size(), c.prefix.size()) << "the cause is missing: " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
}

TEST_F(HttpClientTest, BodyBrokenOffIsABodyError) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/short", [](const httplib::Request&, httplib::Response& res) {
      // The length of 100 goes out with the headers, so the client already has a status when the
      // body ends early. That is why the failure counts as Kind::Body and not Kind::Request.
      res.set_content_provider(100, "application/json",
                               [](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The provider is called again with the number of bytes written
                                 // so far as its offset. Returning false then makes the server
                                 // give up the response.
                                 if (offset > 0)
                                   return false;  // promised 100 bytes, closes after 10
                                 sink.write("{\"data\":{", 9);
                                 return true;
                               });
    });
  });
  auto got = send({.url = server.url("/short")});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, HttpError::Kind::Body);
  EXPECT_TRUE(got.error().describe().starts_with("request or response body error: "))
      << got.error().describe();
}

TEST_F(HttpClientTest, StreamsPiecesAndLetsTheReceiverStop) {
  // Larger than the client's 1 MiB receive buffer, so that it comes in more than one piece.
  const std::string payload(3000000, 'z');
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/file", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload, "application/zip");
    });
  });

  // Empty until on_head runs, so a transfer that skipped the callback is caught below.
  std::optional<HttpHead> head;
  std::string received;
  int pieces = 0;
  auto status = run_task(client_.stream({.url = server.url("/file")},
                                        {.on_head =
                                             [&](const HttpHead& h) {
                                               head = h;
                                               return true;
                                             },
                                         .on_data =
                                             [&](std::span<const char> piece) {
                                               ++pieces;
                                               // The bytes are copied during the call, so the test
                                               // does not depend on the span once the callback has
                                               // returned.
                                               received.append(piece.data(), piece.size());
                                               return true;
                                             }}));
  ASSERT_TRUE(status.has_value()) << status.error().describe();
  EXPECT_EQ(*status, 200);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->content_length, payload.size());
  EXPECT_EQ(received, payload);
  // 3,000,000 bytes through a buffer of 1,048,576 need at least three pieces; the check asks only
  // that the body was not gathered into one.
  EXPECT_GT(pieces, 1);

  std::size_t kept = 0;
  auto stopped = run_task(
      client_.stream({.url = server.url("/file")}, {.on_head = [](const HttpHead&) { return true; },
                                                    .on_data =
                                                        [&](std::span<const char> piece) {
                                                          kept += piece.size();
                                                          // Refusing the first piece must end the transfer.
                                                          // kept then holds that piece alone, well below the
                                                          // 3,000,000 bytes; further calls after the refusal
                                                          // would let it grow towards the full size.
                                                          return false;
                                                        }}));
  ASSERT_FALSE(stopped.has_value());
  // A stop by the receiver is still reported as an error. The aborted flag is what lets a caller
  // tell its own stop from a network failure.
  EXPECT_TRUE(stopped.error().aborted);
  EXPECT_LT(kept, payload.size());

  // Refusing at the head ends the transfer before any body is wanted, so on_data can be left out.
  auto refused_head = run_task(client_.stream({.url = server.url("/file")},
                                              {.on_head = [](const HttpHead&) { return false; }}));
  ASSERT_FALSE(refused_head.has_value());
  EXPECT_TRUE(refused_head.error().aborted);
}

TEST_F(HttpClientTest, TimeOutsEndTheRequest) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
      // Far beyond the 200 ms the client allows, yet short enough that the server is soon free to
      // be torn down.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("late", "text/plain");
    });
    s.Get("/stalls", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/zip", [](size_t offset, httplib::DataSink& sink) {
            // The first call sends five bytes at once. The second sleeps 2.5 s, longer than the 1
            // s stall limit, so the client gives up in the middle of the body.
            if (offset > 0) {
              std::this_thread::sleep_for(std::chrono::milliseconds(2500));
              sink.done();
              return true;
            }
            sink.write("first", 5);
            return true;
          });
    });
  });
  auto whole = send({.url = server.url("/silent"), .timeout = std::chrono::milliseconds(200)});
  ASSERT_FALSE(whole.has_value());
  EXPECT_TRUE(whole.error().timed_out);
  // No response had begun when the time ran out, hence Kind::Request. The stalled transfer below
  // had its headers already, hence Kind::Body.
  EXPECT_EQ(whole.error().kind, HttpError::Kind::Request);

  auto stalled = send({.url = server.url("/stalls"), .stall_timeout = std::chrono::seconds(1)});
  ASSERT_FALSE(stalled.has_value());
  EXPECT_TRUE(stalled.error().timed_out);
  EXPECT_EQ(stalled.error().kind, HttpError::Kind::Body);
}

// A stop ends a transfer that receives nothing, without waiting for a time-out: the server here
// would stay silent for 30 s.
TEST_F(HttpClientTest, AStopEndsASilentTransfer) {
  std::atomic<bool> release{false};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/zip", [&](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
              sink.write("first", 5);
              return true;
            }
            // 300 rounds of 100 ms make the 30 s of silence. Polling release lets the handler out
            // within about one round once the test is done, so the server need not sit out the
            // rest.
            for (int i = 0; i < 300 && !release; ++i)
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
          });
    });
  });
  std::stop_source stop;
  std::thread stopper;
  auto result = run_task(client_.stream({.url = server.url("/silent"), .stop = stop.get_token()},
                                        {.on_data = [&](std::span<const char>) {
                                          // The first piece shows that the transfer is under way.
                                          // request_stop() runs stop callbacks on the calling
                                          // thread, so a separate thread makes the stop come from
                                          // outside the client's own callback. The joinable() test
                                          // starts that thread once; assigning to a std::thread
                                          // that is still joinable would end the process.
                                          if (!stopper.joinable())
                                            stopper = std::thread([&] { stop.request_stop(); });
                                          return true;
                                        }}));
  stopper.join();
  // Set before the assertions, since a failing ASSERT returns at once and would leave the handler
  // waiting out its 30 s.
  release = true;
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().aborted);
  EXPECT_FALSE(result.error().timed_out);
}

// Shutting the client down ends what waits on it, as the launcher does when it closes: a request
// the server never answers (no stop, no time-out) fails at once, its caller resumed before
// shut_down() returns, and a request made afterwards fails without going out.
TEST_F(HttpClientTest, ShutDownFailsTheWaitingAndTheLaterRequests) {
  std::atomic<bool> arrived{false};
  std::atomic<bool> release{false};
  std::atomic<int> requests{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Post("/graphql", [&](const httplib::Request&, httplib::Response& res) {
      // Counted before arrived is set, so a test thread that sees arrived also sees this request
      // in the count.
      ++requests;
      arrived = true;
      for (int i = 0; i < 300 && !release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      res.set_content("{}", "application/json");
    });
  });
  asio::io_context io;
  std::optional<SendResult> waiting;
  // Spawned before io.run() starts, because run() returns at once when it has no work. The
  // completion handler runs on the caller thread, and waiting is read only after that thread is
  // joined, so it needs no lock.
  asio::co_spawn(
      io, client_.send({.method = "POST", .url = server.url("/graphql"), .body = "{}"}),
      [&](const std::exception_ptr&, SendResult result) { waiting = std::move(result); });
  std::thread caller([&] { io.run(); });
  // Without this wait shut_down() could come before the request went out, and the case of a
  // request already waiting on the server would go untested.
  while (!arrived)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  client_.shut_down();
  caller.join();  // io.run() ends only once the request's caller has resumed
  // Released only after the join, so that it cannot be the server's answer that ended the wait.
  release = true;
  ASSERT_TRUE(waiting.has_value());
  ASSERT_FALSE(waiting.value().has_value());
  EXPECT_EQ(waiting.value().error().describe(), "error sending request for url (" +
                                                    server.url("/graphql") +
                                                    "): the HTTP client was shut down");

  auto later = send({.url = server.url("/graphql")});
  ASSERT_FALSE(later.has_value());
  EXPECT_NE(later.error().describe().find("the HTTP client was shut down"), std::string::npos);
  EXPECT_EQ(requests, 1);
  client_.shut_down();  // a second call does nothing
}

TEST_F(HttpClientTest, ReusesTheOpenConnection) {
  std::mutex mutex;
  std::set<int> client_ports;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/ping", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // A new TCP connection would normally come from another local port, so three pings seen from
      // a single port mean that one connection was kept open and used again.
      client_ports.insert(req.remote_port);
      res.set_content("pong", "text/plain");
    });
  });
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(send({.url = server.url("/ping")}).has_value());
  std::lock_guard lock(mutex);
  EXPECT_EQ(client_ports.size(), 1u);
}

// Four requests wait together on one io_context thread: the server answers none of them before
// all four have arrived, which can only happen if waiting holds no thread.
TEST_F(HttpClientTest, WaitingRequestsHoldNoThread) {
  constexpr int kRequests = 4;
  std::mutex mutex;
  std::condition_variable all_in;
  int arrived = 0;
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/gather", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex);
      ++arrived;
      all_in.notify_all();
      // Waiting gives the mutex back, which lets the other handlers in to raise the count. The 20
      // s bound turns a client that sends one request at a time into the answer "alone" instead of
      // a hang.
      const bool together =
          all_in.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == kRequests; });
      res.set_content(together ? "together" : "alone", "text/plain");
    });
  });

  asio::io_context io;
  std::vector<std::string> bodies;
  for (int i = 0; i < kRequests; ++i) {
    asio::co_spawn(io, client_.send({.url = server.url("/gather")}),
                   [&](const std::exception_ptr&, SendResult result) {
                     // An error text takes the place of the body, so a failed request shows its
                     // cause in the comparison below. All completions run on the one thread in
                     // io.run(), so the vector needs no lock.
                     bodies.push_back(result ? result->body : result.error().describe());
                   });
  }
  io.run();  // one thread
  ASSERT_EQ(bodies.size(), static_cast<std::size_t>(kRequests));
  for (const auto& body : bodies)
    EXPECT_EQ(body, "together");
}

TEST_F(HttpClientTest, HonoursTheProxyEnvironment) {
  std::mutex mutex;
  std::string asked_for;
  LocalHttpServer proxy([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // A plain HTTP proxy is sent the whole URL in the request line, where an ordinary server
      // would get just the path.
      asked_for = req.target;
      res.set_content("via proxy", "text/plain");
    });
  });
  // The lambda bounds the life of the environment setting: the variable is in force for this
  // request and put back before the checks.
  const auto got = [&] {
    const testing::ScopedEnvironment via_proxy("http_proxy", proxy.url());
    // Names under .invalid are reserved never to resolve, so an answer can only have come through
    // the proxy.
    return send({.url = "http://deployments.ornevaldis.invalid:8999/ping"});
  }();
  ASSERT_TRUE(got.has_value()) << got.error().describe();
  EXPECT_EQ(got->body, "via proxy");
  std::lock_guard lock(mutex);
  EXPECT_EQ(asked_for, "http://deployments.ornevaldis.invalid:8999/ping");
}

// Proxy settings as the test gives them: a fixed route for the URLs that start with a given text,
// and for those that hold "/held/" a route that takes waiting, until release().
class ScriptedRoutes final : public SystemProxy {
 public:
  explicit ScriptedRoutes(std::vector<std::pair<std::string, ProxyRoute>> fixed = {})
      : fixed_(std::move(fixed)) {}

  // An empty optional says that the route cannot be told without waiting, which sends the client
  // to route(). The test for "/held/" comes first, so such a URL waits even if a fixed entry
  // matches it; among the fixed entries the first match wins.
  std::optional<ProxyRoute> route_at_once(std::string_view url) override {
    if (url.find("/held/") != std::string_view::npos)
      return std::nullopt;
    for (const auto& [start, route] : fixed_) {
      if (url.starts_with(start))
        return route;
    }
    // Not the same as Kind::Direct: the default route leaves a proxy named in the environment in
    // force, which the cases that set http_proxy rely on.
    return ProxyRoute{};
  }

  // Blocks the calling thread until release(), whatever the URL. The count is raised and announced
  // before the wait, which is how wait_until_asked() learns that a call is in progress.
  ProxyRoute route(std::string_view) override {
    std::unique_lock lock(mutex_);
    ++asked_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    return ProxyRoute{.kind = ProxyRoute::Kind::Direct};
  }

  void wait_until_asked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::vector<std::pair<std::string, ProxyRoute>> fixed_;
  std::mutex mutex_;
  // Serves two conditions, "asked" and "released", so it is signalled with notify_all and each
  // waiter checks its own predicate.
  std::condition_variable changed_;
  int asked_ = 0;
  // Never set back, so calls to route() after release() return without waiting.
  bool released_ = false;
};

TEST(HttpClientProxy, FollowsTheRouteOfTheSystemSettings) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
  });
  testing::ForwardingProxy proxy;
  testing::RefusingProxy wrong_proxy;
  // The server's own port under a host name that only the test proxy can reach, so a "pong" for
  // this URL shows that the proxy was used.
  const std::string proxied =
      "http://" + std::string(testing::kProxiedHost) + ":" + std::to_string(server.port());
  HttpClient client(
      std::make_shared<ScriptedRoutes>(std::vector<std::pair<std::string, ProxyRoute>>{
          {proxied, {ProxyRoute::Kind::Proxy, proxy.address()}},
          {server.url(), {ProxyRoute::Kind::Direct, ""}},
      }));
  // A direct route is direct even where the environment names a proxy: the settings that give it
  // have already heard the environment.
  const testing::ScopedEnvironment environment_proxy("http_proxy",
                                                     "http://" + wrong_proxy.address());

  for (const std::string& url : {proxied + "/ping", server.url("/ping")}) {
    const auto got = run_task(client.send({.url = url}));
    ASSERT_TRUE(got.has_value()) << url << ": " << got.error().describe();
    EXPECT_EQ(got->body, "pong") << url;
  }
  // Comparing the whole list also shows that the second, direct URL did not pass through the
  // proxy.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{proxied + "/ping"});
  EXPECT_EQ(wrong_proxy.refused(), 0);
}

TEST(HttpClientProxy, AProxyThatRefusesAuthenticationFailsTheRequestNamingIt) {
  testing::RefusingProxy proxy;
  const std::string http_url = "http://" + std::string(testing::kProxiedHost) + ":8999/graphql";
  const std::string https_url = "https://" + std::string(testing::kProxiedHost) + "/latest.json";
  struct Case {
    std::string what;
    std::string variable;  // the proxy environment variable set, or none
    std::string url;
  };
  // The refusal arrives in two forms: for http the 407 answers the request itself, for https it
  // answers the CONNECT that should open the tunnel. Both must give the same error text.
  const Case cases[] = {
      {"the environment's proxy", "http_proxy", http_url},
      {"the environment's proxy, asked to CONNECT", "https_proxy", https_url},
      {"the system's proxy, asked with the user's logon", "", http_url},
  };
  for (const auto& c : cases) {
    const int refused_before = proxy.refused();
    // Filled only when the case names a variable. It lives for one turn of the loop, so the
    // variable is put back before the next case.
    std::optional<testing::ScopedEnvironment> environment;
    std::vector<std::pair<std::string, ProxyRoute>> system_routes;
    if (c.variable.empty())
      system_routes.emplace_back(c.url, ProxyRoute{ProxyRoute::Kind::Proxy, proxy.address()});
    else
      environment.emplace(c.variable, "http://" + proxy.address());
    HttpClient client(std::make_shared<ScriptedRoutes>(std::move(system_routes)));
    bool sink_called = false;
    const auto got = run_task(
        client.stream({.method = "POST", .url = c.url, .body = "{}"},
                      {.on_head = [&](const HttpHead&) { return sink_called = true; },
                       .on_data = [&](std::span<const char>) { return sink_called = true; }}));
    ASSERT_FALSE(got.has_value()) << c.what << ": answered " << *got;
    EXPECT_EQ(got.error().describe(), "error sending request for url (" + c.url +
                                          "): proxy authentication failed: 407 Proxy "
                                          "Authentication Required")
        << c.what;
    // For plain http the 407 looks like any other response with a body, so the client has to hold
    // it back rather than pass it on as the server's answer.
    EXPECT_FALSE(sink_called) << c.what << ": the proxy's page reached the receiver";
    EXPECT_GT(proxy.refused(), refused_before) << c.what;
  }
}

// A route that waits for the auto-configuration is found off the transfers' thread: another
// request completes meanwhile, then the waiting one goes out once its route is known.
TEST(HttpClientProxy, ARouteThatTakesWaitingHoldsUpNoOtherRequest) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("seen", "text/plain");
    });
  });
  auto routes = std::make_shared<ScriptedRoutes>();
  HttpClient client(routes);
  std::promise<StreamResult> held_promise;
  std::promise<StreamResult> other_promise;
  auto held = held_promise.get_future();
  auto other = other_promise.get_future();
  client.start({.url = server.url("/held/1")}, {},
               [&](StreamResult result) { held_promise.set_value(std::move(result)); });
  // The second request may start only once route() is really blocking; before that, its finishing
  // first would prove nothing.
  routes->wait_until_asked();
  client.start({.url = server.url("/other")}, {},
               [&](StreamResult result) { other_promise.set_value(std::move(result)); });

  // Bounded only so that a client that waits for the held route fails here instead of hanging.
  const bool other_done = other.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // A wait of zero only polls. It has to happen before release(), after which the held request may
  // finish at any moment.
  const bool held_done_first = held.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  // Comes before the assertions so that an early return leaves no thread blocked in route().
  routes->release();
  ASSERT_TRUE(other_done) << "a request waited for another request's route";
  EXPECT_FALSE(held_done_first);
  const auto other_result = other.get();
  ASSERT_TRUE(other_result.has_value()) << other_result.error().describe();
  EXPECT_EQ(*other_result, 200);
  const auto held_result = held.get();
  ASSERT_TRUE(held_result.has_value()) << held_result.error().describe();
  EXPECT_EQ(*held_result, 200);
}

TEST(HttpClientProxy, ShuttingDownAnswersTheRequestsThatWaitForARoute) {
  auto routes = std::make_shared<ScriptedRoutes>();
  const std::string down = launcher::testing::unused_local_url();
  std::mutex mutex;
  std::vector<std::string> answers;
  auto client = std::make_unique<HttpClient>(routes);
  for (const char* path : {"/held/1", "/held/2"}) {
    client->start({.url = down + path}, {}, [&](StreamResult result) {
      std::lock_guard lock(mutex);
      answers.push_back(result ? "status " + std::to_string(*result) : result.error().describe());
    });
  }
  routes->wait_until_asked();
  // Released from a second thread because shut_down() keeps this one busy and may have to wait for
  // a route() call that returns only after release().
  std::thread releaser([&] { routes->release(); });
  client->shut_down();
  releaser.join();
  // A request that needs a route once the client is shut down is answered at once as well, rather
  // than left with no thread to find its route.
  client->start({.url = down + "/held/3"}, {}, [&](StreamResult result) {
    std::lock_guard lock(mutex);
    answers.push_back(result ? "status " + std::to_string(*result) : result.error().describe());
  });
  std::lock_guard lock(mutex);
  // Nothing waits before this count, so all three callbacks must have run by now, the last of them
  // before start() returned.
  ASSERT_EQ(answers.size(), 3u);
  // Only the prefix is checked: the cause may differ, as a released route may still let a request
  // go on to the URL where nothing listens.
  for (const auto& answer : answers)
    EXPECT_TRUE(answer.starts_with("error sending request for url (" + down)) << answer;
}

TEST(HttpStatusText, GivesCodeAndReasonPhrase) {
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  // 599 has no standard reason phrase, so the code stands alone, without a trailing space.
  EXPECT_EQ(status_text(599), "599");
}

}  // namespace
}  // namespace launcher
