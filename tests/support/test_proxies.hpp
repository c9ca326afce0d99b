#pragma once

#include <httplib.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.hpp"
#include "support/local_http_server.hpp"

namespace launcher::testing {

// The name of a server that only the test proxies can reach (".invalid" never resolves).
inline constexpr std::string_view kProxiedHost = "deployments.ornevaldis.invalid";

// An HTTP proxy on 127.0.0.1 that alone reaches the names under ".invalid": it forwards a request
// for one of them, or for 127.0.0.1, to the same port of 127.0.0.1 (a LocalHttpServer there) and
// answers 502 for any other name. It keeps every target it was asked for.
class ForwardingProxy {
 public:
  ForwardingProxy()
      : server_([this](httplib::Server& s) {
          s.Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { forward(req, res); });
          s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            forward(req, res);
          });
        }) {}

  // "127.0.0.1:<port>", as a proxy setting names it.
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void forward(const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(req.target);
    }
    // The absolute form a client sends to a proxy: http://host:port/path
    const std::string_view target = req.target;
    constexpr std::string_view kScheme = "http://";
    const std::size_t path_start = target.find('/', kScheme.size());
    const std::string_view authority = target.substr(
        kScheme.size(), path_start == std::string_view::npos ? std::string_view::npos
                                                             : path_start - kScheme.size());
    const std::size_t colon = authority.rfind(':');
    const std::string_view host = authority.substr(0, colon);
    if (!target.starts_with(kScheme) || colon == std::string_view::npos ||
        (!host.ends_with(".invalid") && host != "127.0.0.1")) {
      res.status = 502;
      res.set_content("the test proxy does not know " + std::string(authority), "text/plain");
      return;
    }
    const int port = std::stoi(std::string(authority.substr(colon + 1)));
    const std::string path =
        path_start == std::string_view::npos ? "/" : std::string(target.substr(path_start));
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers) {
      if (!equals_ignoring_ascii_case(name, "host") &&
          !equals_ignoring_ascii_case(name, "content-length") &&
          !equals_ignoring_ascii_case(name, "connection") && !name.starts_with("Proxy-")) {
        headers.emplace(name, value);
      }
    }
    httplib::Client origin("127.0.0.1", port);
    auto answer = req.method == "POST" ? origin.Post(path.c_str(), headers, req.body,
                                                     req.get_header_value("Content-Type").c_str())
                                       : origin.Get(path.c_str(), headers);
    if (!answer) {
      res.status = 502;
      res.set_content("the test proxy could not reach 127.0.0.1", "text/plain");
      return;
    }
    res.status = answer->status;
    for (const auto& [name, value] : answer->headers) {
      if (!equals_ignoring_ascii_case(name, "content-length") &&
          !equals_ignoring_ascii_case(name, "transfer-encoding") &&
          !equals_ignoring_ascii_case(name, "connection")) {
        res.headers.emplace(name, value);
      }
    }
    res.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
  }

  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  LocalHttpServer server_;  // last: its handlers use the members above
};

// A proxy on 127.0.0.1 that answers every request, a CONNECT included, with 407 and a demand for
// Kerberos or NTLM, and never lets one through. Counts the requests it refused.
class RefusingProxy {
 public:
  RefusingProxy() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~RefusingProxy() {
    stopping_ = true;
    // Wakes the waiting accept with one last connection.
    asio::io_context io;
    asio::ip::tcp::socket poke(io);
    asio::error_code ignored;
    poke.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  RefusingProxy(const RefusingProxy&) = delete;
  RefusingProxy& operator=(const RefusingProxy&) = delete;

  std::string address() const {
    return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  int refused() const { return refused_; }

 private:
  void serve() {
    while (!stopping_) {
      asio::ip::tcp::socket socket(io_);
      asio::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_)
        continue;
      answer(socket);
    }
  }

  void answer(asio::ip::tcp::socket& socket) {
    asio::error_code error;
    asio::streambuf received;
    const std::size_t head_size = asio::read_until(socket, received, "\r\n\r\n", error);
    if (error)
      return;
    const std::string head(
        asio::buffers_begin(received.data()),
        asio::buffers_begin(received.data()) + static_cast<std::ptrdiff_t>(head_size));
    // The body, if any, is read before the answer, so that closing does not reset the connection.
    std::size_t body = 0;
    if (const auto at = head.find("\nContent-Length:"); at != std::string::npos)
      body = std::stoul(head.substr(at + 16));
    const std::size_t held = received.size() - head_size;
    if (body > held)
      asio::read(socket, received, asio::transfer_exactly(body - held), error);
    ++refused_;
    const std::string page = "proxy sign-in required";
    const std::string reply =
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Negotiate\r\n"
        "Proxy-Authenticate: NTLM\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Length: " +
        std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    asio::write(socket, asio::buffer(reply), error);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

}  // namespace launcher::testing
