/*
 * Carries out http requests for the page, limited to addresses admitted under the server's URL.
 * PageHttp::request first turns the message into an HttpRequest, and a fault there is answered at
 * once without starting a task. Otherwise a coroutine on the task executor sends it, response_json
 * shapes the response, and the result is posted to the main loop, where `done` runs. The client
 * and the main loop are held by reference and must outlive the requests.
 */
#include "shell/page_http.hpp"

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <chrono>
#include <exception>
#include <memory>

#include "core/text.hpp"
#include "core/try.hpp"
#include "shell/url_allow_list.hpp"

namespace launcher {

namespace {

// Accepts upper-case ASCII letters only, so "GET" passes while "get" and an empty text are
// refused.
bool is_method_token(std::string_view method) {
  if (method.empty())
    return false;
  for (char c : method) {
    if (c < 'A' || c > 'Z')
      return false;
  }
  return true;
}

[[nodiscard]] std::expected<HttpRequest, std::string> read_request(const Json& message,
                                                                   std::string_view server_url) {
  const auto field = [&](const char* name) -> const Json* {
    const auto found = message.find(name);
    return found == message.end() ? nullptr : &*found;
  };
  const Json* method = field("method");
  const Json* url = field("url");
  if (method == nullptr || !method->is_string() || !is_method_token(method->get<std::string>())) {
    return std::unexpected("http request without a valid method");
  }
  if (url == nullptr || !url->is_string())
    return std::unexpected("http request without a url");
  // TRY returns the error from this function when the address is not admitted. The request is
  // built from the admitted text, not from what the page wrote.
  std::string admitted = TRY(admit_url_under(url->get<std::string>(), server_url));

  HttpRequest request;
  request.method = method->get<std::string>();
  request.url = std::move(admitted);
  // The page sees a redirect's own answer: following it could take the request off the server.
  request.follow_redirects = false;
  if (const Json* headers = field("headers"); headers != nullptr && !headers->is_null()) {
    if (!headers->is_object())
      return std::unexpected("http request headers must be an object");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string())
        return std::unexpected("http request header values must be text");
      request.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (const Json* body = field("body"); body != nullptr && !body->is_null()) {
    if (!body->is_string())
      return std::unexpected("http request body must be text or null");
    request.body = body->get<std::string>();
  }
  if (const Json* timeout = field("timeoutSecs"); timeout != nullptr && !timeout->is_null()) {
    // Refuses -1, 1.5 and "30" as text, but lets 0 through. An absent or null value leaves the
    // request's default timeout in place.
    if (!timeout->is_number_unsigned()) {
      return std::unexpected("http request timeoutSecs must be whole seconds or null");
    }
    request.timeout = std::chrono::seconds(timeout->get<std::uint64_t>());
  }
  return request;
}

Json response_json(const HttpResponse& response) {
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) {
    const std::string key = ascii_lowercase(name);
    // Names are compared in lower case, so "Via: a" followed by "via: b" becomes one entry, "via":
    // "a, b"; plain assignment would lose the first value.
    if (headers.contains(key)) {
      headers[key] = headers[key].get<std::string>() + ", " + value;
    } else {
      headers[key] = value;
    }
  }
  Json answer = Json::object();
  answer["status"] = response.status;
  answer["headers"] = std::move(headers);
  // A body may hold arbitrary bytes, while JSON text must be valid UTF-8, hence the encoding.
  answer["bodyBase64"] = base64_encode(response.body);
  return answer;
}

}  // namespace

PageHttp::PageHttp(HttpClient& client, std::string server_url, asio::any_io_executor tasks,
                   MainLoop& main_loop)
    : client_(client),
      server_url_(std::move(server_url)),
      tasks_(std::move(tasks)),
      main_loop_(main_loop) {}

void PageHttp::request(const Json& message, std::function<void(CommandResult)> done) {
  auto request = read_request(message, server_url_);
  if (!request) {
    done(command_failure(request.error()));
    return;
  }
  // The answer goes back through the main loop whatever happens to the task.
  auto deliver = [&main_loop = main_loop_, done = std::move(done)](CommandResult result) mutable {
    // `done` is moved onward, so `deliver` can be used once only.
    main_loop.post([done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
  };
  // The coroutine takes the client and request as parameters and captures nothing: the lambda
  // object is gone once this statement ends, while parameters live in the coroutine's frame.
  asio::co_spawn(
      tasks_,
      [](HttpClient& client, HttpRequest request) -> asio::awaitable<CommandResult> {
        auto response = co_await client.send(std::move(request));
        if (!response)
          co_return command_failure(response.error().describe());
        co_return response_json(*response);
      }(client_, std::move(*request)),
      [deliver = std::move(deliver)](const std::exception_ptr& error,
                                     CommandResult result) mutable {
        // An exception leaves no usable result, so it is replaced by a failure and the page still
        // gets its answer.
        if (error)
          result = command_failure("http request failed");
        deliver(std::move(result));
      });
}

}  // namespace launcher
