#pragma once

#include <httplib.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace launcher::testing {

// A real HTTP server on 127.0.0.1 and a port of the system's choosing, serving the handlers that
// `setup` registers, for as long as the object lives.
class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& setup) {
    // Short keep-alive so that stopping does not wait long for the client's idle connection.
    server_.set_keep_alive_timeout(1);
    setup(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ < 0)
      throw std::runtime_error("cannot bind a local test server on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs: without this wait, a server stopped right after
    // it was made would listen forever and its destructor would never return.
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() {
    server_.stop();
    thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A base URL on which nothing listens: a port that was bound once and released again.
inline std::string unused_local_url() {
  asio::io_context io;
  asio::ip::tcp::socket probe(io);
  probe.open(asio::ip::tcp::v4());
  probe.bind({asio::ip::address_v4::loopback(), 0});
  return "http://127.0.0.1:" + std::to_string(probe.local_endpoint().port());
}

}  // namespace launcher::testing
