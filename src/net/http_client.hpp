#pragma once

#include <asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>

#include "net/http_types.hpp"

namespace launcher {

using StreamResult = std::expected<long, HttpError>;
using SendResult = std::expected<HttpResponse, HttpError>;

// One HTTP client for the whole back end, over libcurl's multi interface driven by one thread of
// its own: a request that waits holds no worker thread, and every request shares the client's
// connection cache, so open connections are reused from one request to the next.
//
// Defaults of every request: `Accept: */*` unless the request names an Accept header; redirects
// followed, at most 10 in a row (a POST answered with 301, 302 or 303 is repeated as a GET, as
// browsers do); only http and https, also as redirect targets; the proxy environment variables
// (http_proxy, https_proxy, all_proxy, no_proxy) honoured; no cookie, no User-Agent, no automatic
// decompression. The client may be used by many requests at once, from any thread.
class HttpClient {
 public:
  // A client whose engine could not be started fails every request; create() reports that
  // up front instead.
  HttpClient();
  ~HttpClient();  // fails the requests still running, then stops the thread

  // A new client, or why none could be made (libcurl could not start its engine).
  static std::expected<std::shared_ptr<HttpClient>, std::string> create();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Streams the response: the sink's functions run on the client's thread, on_head once the final
  // response's head is in, then on_data for each piece of the body. Completes with the status once
  // the whole body has been delivered. Any status counts as a response, 4xx and 5xx included.
  asio::awaitable<StreamResult> stream(HttpRequest request, StreamSink sink);

  // The whole response, body included.
  asio::awaitable<SendResult> send(HttpRequest request);

  // Completion of one request; called exactly once, on the client's thread.
  using Completion = std::move_only_function<void(StreamResult)>;

  // Starts a request; for callers that are not coroutines.
  void start(HttpRequest request, StreamSink sink, Completion completion);

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace launcher
