#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "core/try.hpp"
#include "runtime/resume_from_callback.hpp"

namespace launcher {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferSize = 1024L * 1024;
constexpr std::string_view kNotStarted = "the HTTP client could not be created";
constexpr std::string_view kShutDown = "the HTTP client was shut down";
constexpr long kProxyAuthenticationRequired = 407;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool is_token(std::string_view text) {
  if (text.empty())
    return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) !=
            std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos ||
         text.find('\0') != std::string_view::npos;
}

// One request from start to completion. Owned by the engine; its sink runs on the engine's thread.
struct Transfer {
  HttpRequest request;
  StreamSink sink;
  HttpClient::Completion completion;
  ProxyRoute route;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};

  HttpHead head;  // headers of the response being received
  bool location_seen = false;
  bool follows_redirects = true;
  bool head_delivered = false;
  bool redirect_pending = false;  // the last head was a redirect that curl is following
  // The last head was the proxy's 407: curl answers it with the user's logon when it can, and when
  // it cannot, the request fails naming proxy authentication; the 407 never reaches the sink.
  bool proxy_refused = false;
  bool aborted = false;
  bool stalled = false;
  curl_off_t bytes_down = 0;
  curl_off_t bytes_up = 0;
  std::vector<char> pending;  // body bytes received but not yet handed to the sink
  std::chrono::steady_clock::time_point last_movement;

  ~Transfer() {
    if (easy != nullptr)
      curl_easy_cleanup(easy);
    if (header_list != nullptr)
      curl_slist_free_all(header_list);
  }

  void finish(StreamResult result) {
    auto done = std::move(completion);
    if (done)
      done(std::move(result));
  }

  HttpError error(HttpError::Kind kind, std::string cause) const {
    return HttpError{.kind = kind, .url = request.url, .cause = std::move(cause)};
  }

  // Hands the gathered body bytes to the sink; false (and `aborted` set) when it refuses them or a
  // stop was requested: the transfer is to end.
  bool deliver_pending() {
    if (pending.empty())
      return true;
    const bool taken =
        !aborted && !request.stop.stop_requested() &&
        (!sink.on_data || sink.on_data(std::span<const char>(pending.data(), pending.size())));
    pending.clear();
    aborted = !taken;
    return taken;
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->head = HttpHead{};
    transfer->location_seen = false;
    transfer->proxy_refused = false;
    return length;
  }
  if (trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200)
      return length;  // interim answer (100 Continue): the real head follows
    transfer->proxy_refused = status == kProxyAuthenticationRequired;
    if (transfer->proxy_refused)
      return length;
    transfer->redirect_pending =
        transfer->follows_redirects && status >= 300 && status < 400 && transfer->location_seen;
    if (transfer->redirect_pending)
      return length;
    if (!transfer->deliver_pending())
      return 0;
    transfer->head.status = status;
    transfer->head_delivered = true;
    if (transfer->sink.on_head && !transfer->sink.on_head(transfer->head)) {
      transfer->aborted = true;
      return 0;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos)
    return length;
  const auto name = trim(line.substr(0, colon));
  const auto value = trim(line.substr(colon + 1));
  transfer->head.headers.emplace_back(std::string(name), std::string(value));
  if (equals_ignoring_ascii_case(name, "location"))
    transfer->location_seen = true;
  if (equals_ignoring_ascii_case(name, "content-length")) {
    std::uint64_t parsed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (ec == std::errc() && end == value.data() + value.size()) {
      transfer->head.content_length = parsed;
    }
  }
  return length;
}

// curl hands the body over in pieces of at most 16 KiB, however much one read brought. They are
// gathered up to the receive buffer's size and go to the sink together: when that much is there,
// and once curl_multi_perform() returns (see Engine::run), so that a slow transfer is not held
// back. A fast download then costs one call of the sink (and one file write) per read rather than
// one per 16 KiB.
size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->request.stop.stop_requested()) {
    transfer->aborted = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer->proxy_refused)
    return length;  // the proxy's page, not the server's answer
  if (transfer->pending.size() + length > static_cast<size_t>(kReceiveBufferSize) &&
      !transfer->deliver_pending()) {
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->pending.insert(transfer->pending.end(), data, data + length);
  if (transfer->pending.size() >= static_cast<size_t>(kReceiveBufferSize) &&
      !transfer->deliver_pending()) {
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// Measures the stall time-out (curl's own low-speed check averages over several seconds, so a
// trickle of bytes would hide a stall from it) and hears a requested stop while nothing arrives:
// curl calls it about once a second even then.
int on_progress(void* user, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total,
                curl_off_t up_now) {
  (void)down_total;
  (void)up_total;
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->request.stop.stop_requested()) {
    transfer->aborted = true;
    return 1;
  }
  if (!transfer->request.stall_timeout)
    return 0;
  const auto now = std::chrono::steady_clock::now();
  if (down_now != transfer->bytes_down || up_now != transfer->bytes_up) {
    transfer->bytes_down = down_now;
    transfer->bytes_up = up_now;
    transfer->last_movement = now;
    return 0;
  }
  if (now - transfer->last_movement >= *transfer->request.stall_timeout) {
    transfer->stalled = true;
    return 1;
  }
  return 0;
}

// Refuses what curl would otherwise accept or report less clearly: a method or header name that is
// no token, a header value that breaks the line, a URL that is not http or https, a body with GET
// or HEAD.
[[nodiscard]] std::expected<void, HttpError> check_request(const Transfer& t) {
  const auto& request = t.request;
  if (!is_token(request.method)) {
    return std::unexpected(t.error(HttpError::Kind::Builder, "invalid HTTP method"));
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name))
      return std::unexpected(t.error(HttpError::Kind::Builder, "invalid HTTP header name"));
    if (has_line_break(value))
      return std::unexpected(t.error(HttpError::Kind::Builder, "invalid HTTP header value"));
  }
  {
    CURLU* parsed = curl_url();
    const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, request.url.c_str(), 0);
    char* scheme = nullptr;
    std::string scheme_text;
    if (code == CURLUE_OK && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      scheme_text = scheme;
      curl_free(scheme);
    }
    curl_url_cleanup(parsed);
    if (code != CURLUE_OK)
      return std::unexpected(t.error(HttpError::Kind::Builder, curl_url_strerror(code)));
    if (scheme_text != "http" && scheme_text != "https") {
      return std::unexpected(t.error(HttpError::Kind::Builder, "URL scheme is not allowed"));
    }
  }

  if (request.body && (request.method == "GET" || request.method == "HEAD")) {
    return std::unexpected(
        t.error(HttpError::Kind::Builder, "a body cannot be sent with " + request.method));
  }
  return {};
}

// The address, the protocols the transfer and its redirects may use, and the redirects followed.
void set_address(Transfer& t) {
  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_URL, t.request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  t.follows_redirects = t.request.follow_redirects;
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, t.request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void set_route(CURL* easy, const ProxyRoute& route) {
  switch (route.kind) {
    case ProxyRoute::Kind::Environment:
      break;  // libcurl reads the proxy environment variables itself
    case ProxyRoute::Kind::Direct:
      curl_easy_setopt(easy, CURLOPT_PROXY, "");
      break;
    case ProxyRoute::Kind::Proxy:
      curl_easy_setopt(easy, CURLOPT_PROXY, route.proxy.c_str());
      // The system's proxy gets the user's own logon when it asks (Kerberos or NTLM through the
      // system's security package, with the empty name and password standing for the logged-on
      // user): the launcher never holds a proxy password.
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
      curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
      break;
  }
}

// What receives the answer (head, body, progress) and the time limits that watch it.
void set_receivers(Transfer& t) {
  CURL* easy = t.easy;
  const auto& request = t.request;
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header_line);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body_data);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // Larger reads than curl's 16 KiB, whose bytes reach the sink together (see on_body_data).
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  if (request.timeout) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, request.timeout->count())));
  }
  if (request.stall_timeout || request.stop.stop_possible()) {
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    t.last_movement = std::chrono::steady_clock::now();
  }
}

void set_method(CURL* easy, const HttpRequest& request) {
  const std::string& method = request.method;
  if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // POSTFIELDS points into the request, which lives as long as the transfer.
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    const std::string& body = request.body ? *request.body : std::string();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
    if (method != "POST")
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

// The request's own headers, then an Accept when it has none, and the empty ones that keep curl
// from adding its own.
void set_headers(Transfer& t) {
  bool has_accept = false;
  bool has_content_type = false;
  for (const auto& [name, value] : t.request.headers) {
    has_accept = has_accept || equals_ignoring_ascii_case(name, "accept");
    has_content_type = has_content_type || equals_ignoring_ascii_case(name, "content-type");
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    t.header_list = curl_slist_append(t.header_list, line.c_str());
  }
  if (!has_accept)
    t.header_list = curl_slist_append(t.header_list, "Accept: */*");
  // curl would otherwise add a form Content-Type to bodies and wait for "100 Continue".
  if (!has_content_type)
    t.header_list = curl_slist_append(t.header_list, "Content-Type:");
  t.header_list = curl_slist_append(t.header_list, "Expect:");
  curl_easy_setopt(t.easy, CURLOPT_HTTPHEADER, t.header_list);
}

// Checks the request, then configures the transfer's handle.
std::expected<void, HttpError> configure_transfer(Transfer& t) {
  TRY(check_request(t));
  t.easy = curl_easy_init();
  if (t.easy == nullptr)
    return std::unexpected(t.error(HttpError::Kind::Builder, "cannot create a transfer"));
  set_address(t);
  set_route(t.easy, t.route);
  set_receivers(t);
  set_method(t.easy, t.request);
  set_headers(t);
  return {};
}

// The result of a transfer that curl reports as done.
[[nodiscard]] StreamResult outcome(const Transfer& t, CURLcode code) {
  if (code == CURLE_OK && !t.aborted && !t.proxy_refused) {
    long status = t.head.status;
    if (status == 0)
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  std::string cause =
      t.error_buffer[0] != '\0' ? std::string(t.error_buffer) : curl_easy_strerror(code);
  if (t.stalled && t.request.stall_timeout) {  // a stall is only found with a bound set
    cause = "no data moved for " + std::to_string(t.request.stall_timeout->count()) + " seconds";
  }
  HttpError error;
  long connect_status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  if (!t.aborted && (t.proxy_refused || connect_status == kProxyAuthenticationRequired)) {
    return std::unexpected(
        t.error(HttpError::Kind::Request,
                "proxy authentication failed: " + status_text(kProxyAuthenticationRequired)));
  }
  if (t.aborted) {
    error = t.error(HttpError::Kind::Body, "the transfer was stopped by its receiver");
    error.aborted = true;
    return std::unexpected(std::move(error));
  }
  if (t.head_delivered) {
    error = HttpError{.kind = HttpError::Kind::Body, .cause = std::move(cause)};
  } else if (code == CURLE_TOO_MANY_REDIRECTS || t.redirect_pending) {
    error = t.error(HttpError::Kind::Redirect, std::move(cause));
  } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
    error = t.error(HttpError::Kind::Builder, std::move(cause));
  } else {
    error = t.error(HttpError::Kind::Request, std::move(cause));
  }
  error.timed_out = code == CURLE_OPERATION_TIMEDOUT || t.stalled;
  return std::unexpected(std::move(error));
}

}  // namespace

class HttpClient::Engine {
 public:
  explicit Engine(std::shared_ptr<SystemProxy> proxy) : proxy_(std::move(proxy)) {
    global_init_once();
    // curl gives no reason; it fails when it cannot allocate or make its wake-up socket pair.
    multi_ = curl_multi_init();
    if (multi_ != nullptr)
      thread_ = std::thread([this] { run(); });
  }

  ~Engine() {
    shut_down();
    if (multi_ != nullptr)
      curl_multi_cleanup(multi_);
  }

  bool started() const { return multi_ != nullptr; }

  void submit(std::unique_ptr<Transfer> transfer) {
    if (multi_ == nullptr) {
      transfer->finish(
          std::unexpected(transfer->error(HttpError::Kind::Request, std::string(kNotStarted))));
      return;
    }
    if (auto route = proxy_->route_at_once(transfer->request.url)) {
      transfer->route = std::move(*route);
      hand_over(std::move(transfer));
      return;
    }
    std::unique_ptr<Transfer> refused;  // the client was shut down: no route is found any more
    {
      std::lock_guard lock(routes_mutex_);
      if (routes_stopping_) {
        refused = std::move(transfer);
      } else {
        if (!route_thread_.joinable())
          route_thread_ = std::thread([this] { find_routes(); });
        awaiting_route_.push_back(std::move(transfer));
      }
    }
    if (refused) {
      fail_shut_down(*refused);
      return;
    }
    route_wanted_.notify_one();
  }

  void shut_down() {
    std::lock_guard lock(shut_down_mutex_);
    // Routes first: a transfer whose route is found now still reaches the transfers' thread,
    // which fails what it holds as it stops.
    stop_finding_routes();
    if (!thread_.joinable())
      return;
    stopping_ = true;
    curl_multi_wakeup(multi_);
    thread_.join();
  }

 private:
  static void fail_shut_down(Transfer& transfer) {
    transfer.finish(
        std::unexpected(transfer.error(HttpError::Kind::Request, std::string(kShutDown))));
  }

  // To the transfers' thread; failed at once once that thread has stopped.
  void hand_over(std::unique_ptr<Transfer> transfer) {
    std::unique_ptr<Transfer> refused;
    {
      std::lock_guard lock(mutex_);
      if (closed_)
        refused = std::move(transfer);
      else
        incoming_.push_back(std::move(transfer));
    }
    if (refused) {
      fail_shut_down(*refused);
      return;
    }
    curl_multi_wakeup(multi_);
  }

  // Finds the routes that wait for the proxy auto-configuration (a script to download and run),
  // one at a time on a thread made at the first need: a slow script holds up the requests that wait
  // for a route, never the transfers under way. The requests of an origin that come after the
  // first find its route in the proxy's cache.
  void find_routes() {
    std::unique_lock lock(routes_mutex_);
    while (true) {
      route_wanted_.wait(lock, [this] { return routes_stopping_ || !awaiting_route_.empty(); });
      if (routes_stopping_)
        return;
      auto transfer = std::move(awaiting_route_.front());
      awaiting_route_.pop_front();
      lock.unlock();
      transfer->route = proxy_->route(transfer->request.url);
      hand_over(std::move(transfer));
      lock.lock();
    }
  }

  void stop_finding_routes() {
    {
      std::lock_guard lock(routes_mutex_);
      routes_stopping_ = true;
    }
    route_wanted_.notify_all();
    if (route_thread_.joinable())
      route_thread_.join();
    // No request joins them now (submit() sees `routes_stopping_`), and their thread has ended.
    for (auto& transfer : awaiting_route_)
      fail_shut_down(*transfer);
    awaiting_route_.clear();
  }

  void run() {
    std::vector<std::unique_ptr<Transfer>> active;
    while (!stopping_) {
      std::vector<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(mutex_);
        fresh.swap(incoming_);
      }
      for (auto& transfer : fresh) {
        if (auto configured = configure_transfer(*transfer); !configured) {
          transfer->finish(std::unexpected(std::move(configured.error())));
          continue;
        }
        curl_multi_add_handle(multi_, transfer->easy);
        active.push_back(std::move(transfer));
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE)
          continue;
        Transfer* done = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_, message->easy_handle);
        for (auto it = active.begin(); it != active.end(); ++it) {
          if (it->get() != done)
            continue;
          auto owned = std::move(*it);
          active.erase(it);
          // What came last reaches the sink before the outcome, whatever it is: a broken transfer
          // is resumed from the bytes its receiver got.
          (void)owned->deliver_pending();
          owned->finish(outcome(*owned, code));
          break;
        }
      }
      // The bytes gathered by this round go on now; a receiver that refuses them ends its transfer.
      for (auto it = active.begin(); it != active.end();) {
        if ((*it)->deliver_pending()) {
          ++it;
          continue;
        }
        auto owned = std::move(*it);
        it = active.erase(it);
        curl_multi_remove_handle(multi_, owned->easy);
        owned->finish(outcome(*owned, CURLE_WRITE_ERROR));
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }

    std::vector<std::unique_ptr<Transfer>> left;
    {
      // From here on submit() fails a request itself: none can wait in `incoming_` unheard.
      std::lock_guard lock(mutex_);
      closed_ = true;
      left.swap(incoming_);
    }
    for (auto& transfer : active) {
      curl_multi_remove_handle(multi_, transfer->easy);
      left.push_back(std::move(transfer));
    }
    for (auto& transfer : left)
      fail_shut_down(*transfer);
  }

  std::shared_ptr<SystemProxy> proxy_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex shut_down_mutex_;  // one shut_down() at a time: the destructor's and the owner's
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  bool closed_ = false;  // guarded by mutex_

  std::mutex routes_mutex_;
  std::condition_variable route_wanted_;
  std::deque<std::unique_ptr<Transfer>> awaiting_route_;
  bool routes_stopping_ = false;
  std::thread route_thread_;
};

HttpClient::HttpClient() : HttpClient(make_system_proxy()) {}

HttpClient::HttpClient(std::shared_ptr<SystemProxy> proxy)
    : engine_(std::make_unique<Engine>(std::move(proxy))) {}

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create() {
  auto client = std::make_shared<HttpClient>();
  if (!client->engine_->started())
    return std::unexpected(std::string(kNotStarted));
  return client;
}

HttpClient::~HttpClient() = default;

void HttpClient::shut_down() {
  engine_->shut_down();
}

void HttpClient::start(HttpRequest request, StreamSink sink, Completion completion) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->sink = std::move(sink);
  transfer->completion = std::move(completion);
  engine_->submit(std::move(transfer));
}

asio::awaitable<StreamResult> HttpClient::stream(HttpRequest request, StreamSink sink) {
  co_return co_await resume_from_callback<void(StreamResult)>(
      [&](auto resume) { start(std::move(request), std::move(sink), std::move(resume)); });
}

asio::awaitable<SendResult> HttpClient::send(HttpRequest request) {
  auto response = std::make_shared<HttpResponse>();
  StreamSink sink{
      .on_head =
          [response](const HttpHead& head) {
            response->status = head.status;
            response->headers = head.headers;
            return true;
          },
      .on_data =
          [response](std::span<const char> piece) {
            response->body.append(piece.data(), piece.size());
            return true;
          },
  };
  auto status = co_await stream(std::move(request), std::move(sink));
  response->status = CO_TRY(std::move(status));
  co_return std::move(*response);
}

}  // namespace launcher
