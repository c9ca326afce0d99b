#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first value of header `name` (compared without regard to letter case), if any.
std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;              // `Accept: */*` is added when no Accept header is given
  std::optional<std::string> body;  // sent as is; no Content-Type is added for it
  // Whole request, connection to last byte. None: no limit.
  std::optional<std::chrono::milliseconds> timeout;
  // Aborts when no byte arrives (or leaves) for this long. None: no limit.
  std::optional<std::chrono::seconds> stall_timeout;
  // Off for requests whose URL was checked against an allow-list: a redirect would leave it.
  bool follow_redirects = true;
  // A stop requested here ends the transfer within about a second, as a failure whose `aborted`
  // flag is set.
  std::stop_token stop;
};

// The final response's status line and headers (after redirects).
struct HttpHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  HttpHeaders headers;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;
};

// Receives a streamed response on the client's own thread. Either function may return false to
// stop the transfer; the request then fails with an error whose `aborted` flag is set.
struct StreamSink {
  std::function<bool(const HttpHead&)> on_head;
  std::function<bool(std::span<const char>)> on_data;
};

// A failed request, described in one line: "<kind>[ for url (<url>)][: <cause>]".
struct HttpError {
  enum class Kind {
    Request,   // no request went out, or no response came
    Redirect,  // a redirect could not be followed (limit passed, bad target)
    Builder,   // the request cannot be built (unusable URL, method or header)
    Body,      // the response's body broke off
    Decode,    // the response's body is not what the caller expected (for example not JSON)
  };
  Kind kind = Kind::Request;
  std::string url;    // empty when the failure does not concern a URL
  std::string cause;  // the underlying layer's one-line text; may be empty
  bool timed_out = false;
  bool aborted = false;  // a StreamSink function returned false

  std::string describe() const;
};

// "401 Unauthorized": the code and its standard reason phrase (the code alone when it has none).
std::string status_text(long status);

}  // namespace launcher
