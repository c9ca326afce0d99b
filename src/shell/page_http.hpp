#pragma once

#include <asio/any_io_executor.hpp>

#include <functional>
#include <string>

#include "core/command_result.hpp"
#include "core/json.hpp"
#include "net/http_client.hpp"
#include "runtime/main_loop.hpp"

namespace launcher {

// The page's HTTP facility: performs the requests the page hands over, through the back end's
// shared HTTP client, for URLs under the server base URL only.
//
// A request is {"method", "url", "headers": {name: value}, "body": text|null,
// "timeoutSecs": whole seconds|null}; the answer is {"status", "headers": {lower-case name:
// value}, "bodyBase64"}, or a failure text when the URL is not admitted, the request is malformed
// or no response came.
class PageHttp {
 public:
  PageHttp(HttpClient& client, std::string server_url, asio::any_io_executor tasks,
           MainLoop& main_loop);

  // `done` runs exactly once, on the main loop's thread.
  void request(const Json& message, std::function<void(CommandResult)> done);

 private:
  HttpClient& client_;
  std::string server_url_;
  asio::any_io_executor tasks_;
  MainLoop& main_loop_;
};

}  // namespace launcher
