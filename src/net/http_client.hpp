#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>

#include "net/http_types.hpp"
#include "platform/system_proxy.hpp"

namespace launcher {

using StreamResult = std::expected<long, HttpError>;
using SendResult = std::expected<HttpResponse, HttpError>;

// One HTTP client for the whole back end, over libcurl's multi interface driven by one thread of
// its own: a request that waits holds no worker thread, and every request shares the client's
// connection cache, so open connections are reused from one request to the next.
//
// Defaults of every request: `Accept: */*` unless the request names an Accept header; redirects
// followed, at most 10 in a row (a POST answered with 301, 302 or 303 is repeated as a GET, as
// browsers do); only http and https, also as redirect targets; the system's proxy settings
// honoured (platform/system_proxy.hpp: the proxy environment variables, and on Windows the Internet
// Settings), a proxy of the system's settings that asks for authentication getting the user's own
// logon, and a proxy that still refuses it failing the request with "proxy authentication failed";
// no cookie, no User-Agent, no automatic decompression. The client may be used by many requests at
// once, from any thread.
class HttpClient {
 public:
  // A client whose engine could not be started fails every request; create() reports that
  // up front instead. `proxy` gives each request its route; a route that takes the
  // auto-configuration is found on a thread of the client's own, never on the transfers' thread.
  HttpClient();
  explicit HttpClient(std::shared_ptr<SystemProxy> proxy);
  ~HttpClient();  // shuts the client down

  // A new client, or why none could be made (libcurl could not start its engine).
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, std::string> create();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Streams the response: the sink's functions run on the client's transfer thread, on_head once
  // the final response's head is in, then on_data for each piece of the body. Completes with the
  // status once the whole body has been delivered. Any status counts as a response, 4xx and 5xx
  // included.
  [[nodiscard]] asio::awaitable<StreamResult> stream(HttpRequest request, StreamSink sink);

  // The whole response, body included.
  [[nodiscard]] asio::awaitable<SendResult> send(HttpRequest request);

  // Completion of one request; called exactly once, on one of the client's threads.
  using Completion = std::move_only_function<void(StreamResult)>;

  // Starts a request; for callers that are not coroutines.
  void start(HttpRequest request, StreamSink sink, Completion completion);

  // Fails every request still running, and every later one at once, with "the HTTP client was
  // shut down", then stops the client's threads. Each completion has run when it returns, so no
  // request resumes its caller afterwards: the process calls it before its tasks end, at close.
  // Call it from any thread but the client's own; a second call does nothing.
  void shut_down();

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace launcher
