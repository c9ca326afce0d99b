#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <expected>
#include <memory>

#include "net/http_types.hpp"

namespace launcher::net {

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
  HttpClient();
  ~HttpClient();  // fails the requests still running, then stops the thread
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Streams the response: the sink's functions run on the client's thread, on_head once the final
  // response's head is in, then on_data for each piece of the body. Completes with the status once
  // the whole body has been delivered. Any status counts as a response, 4xx and 5xx included.
  asio::awaitable<StreamResult> stream(HttpRequest request, StreamSink sink);

  // The whole response, body included.
  asio::awaitable<SendResult> send(HttpRequest request);

  // Completion of one request; `complete` is called exactly once, on the client's thread.
  class Completion {
   public:
    virtual ~Completion() = default;
    virtual void complete(StreamResult result) = 0;
  };

  // Starts a request; for callers that are not coroutines.
  void start(HttpRequest request, StreamSink sink, std::unique_ptr<Completion> completion);

 private:
  class Engine;
  std::unique_ptr<Engine> engine_;
};

namespace detail {

// Hands the result to an Asio completion handler on the handler's own executor, keeping that
// executor's work count up while the request runs.
template <typename Handler>
class HandlerCompletion final : public HttpClient::Completion {
 public:
  explicit HandlerCompletion(Handler handler)
      : handler_(std::move(handler)),
        work_(asio::prefer(asio::get_associated_executor(handler_),
                           asio::execution::outstanding_work.tracked)) {}

  void complete(StreamResult result) override {
    auto executor = asio::get_associated_executor(handler_);
    asio::post(executor,
               [handler = std::move(handler_), result = std::move(result),
                work = std::move(work_)]() mutable { std::move(handler)(std::move(result)); });
  }

 private:
  Handler handler_;
  decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                        asio::execution::outstanding_work.tracked)) work_;
};

}  // namespace detail

}  // namespace launcher::net
