#pragma once

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace launcher::testing {

// Serves one archive on 127.0.0.1 the way a download server does, with the faults that resuming a
// download must survive: byte ranges with If-Range, responses that break off at a given offset of
// the archive, responses longer than they announce, and an archive that changes between two
// requests. A range that starts past the end is answered 416, with a small page as its body.
// Written on plain sockets so that every header and every cut is exactly as set here. One
// connection at a time, each closed after its response.
class ArchiveServer {
 public:
  // How a response carries bytes beyond the archive's last one.
  enum class Overrun {
    Counted,   // its Content-Length counts them (a 206's then disagrees with its Content-Range)
    Unframed,  // no Content-Length: the body ends when the connection closes
    Chunked,   // the Content-Length of the archive's bytes, but a chunked body that holds more
  };
  struct Options {
    bool ranges = true;  // honours "Range: bytes=N-" (and If-Range against the current ETag)
    // Also honours "bytes=A-B" and the suffix "bytes=-N"; without, they get the whole archive.
    bool closed_ranges = false;
    // Requests from this one on (0 the first) get no answer at all until the server ends: a
    // download that waits there can be killed at that point.
    std::optional<std::size_t> hang_from_request;
    // The first `cuts` responses break off once this offset of the archive has gone out.
    std::optional<std::uint64_t> cut_at;
    int cuts = 1;
    // The first response (the first 206 when `overrun_ranged_only`) sends this many bytes more
    // than the archive holds, carried as `overrun`.
    std::uint64_t overrun_bytes = 0;
    Overrun overrun = Overrun::Counted;
    bool overrun_ranged_only = true;
    // Closed ranges "bytes=A-B" are answered with the right status and headers and one byte, the
    // last one (an entry's data where no descriptor follows), that is not the archive's.
    bool wrong_range_bytes = false;
  };
  struct Seen {
    std::string range;     // the request's Range header, "" when none
    std::string if_range;  // its If-Range header
  };

  ArchiveServer(std::string archive, Options options)
      : archive_(std::move(archive)), options_(options), acceptor_(io_) {
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind({asio::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~ArchiveServer() {
    stopping_ = true;
    // Wakes the blocking accept with a connection of its own.
    asio::io_context io;
    asio::ip::tcp::socket wake(io);
    asio::error_code ignored;
    wake.connect({asio::ip::address_v4::loopback(), port_}, ignored);
    thread_.join();
  }
  ArchiveServer(const ArchiveServer&) = delete;
  ArchiveServer& operator=(const ArchiveServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/archive"; }

  // From the next request on, the archive is `archive`, with a new ETag.
  void replace_archive(std::string archive) {
    std::lock_guard lock(mutex_);
    archive_ = std::move(archive);
    ++version_;
  }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t seen_count() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }
  // Bytes of archive bodies sent in all.
  std::uint64_t body_bytes_sent() const { return sent_; }

 private:
  void serve() {
    for (;;) {
      asio::ip::tcp::socket socket(io_);
      asio::error_code error;
      acceptor_.accept(socket, error);
      if (stopping_)
        return;
      if (!error)
        answer(socket);
    }
  }

  static std::string header(const std::string& head, const std::string& name) {
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      const auto colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      std::string key = line.substr(0, colon);
      std::ranges::transform(key, key.begin(), ::tolower);
      if (key == name)
        return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return "";
  }

  void answer(asio::ip::tcp::socket& socket) {
    asio::streambuf buffer;
    asio::error_code error;
    asio::read_until(socket, buffer, "\r\n\r\n", error);
    if (error)
      return;
    const std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    std::string archive;
    std::string etag;
    bool cut = false;
    Seen seen{header(head, "range"), header(head, "if-range")};
    {
      std::lock_guard lock(mutex_);
      archive = archive_;
      etag = "\"v" + std::to_string(version_) + "\"";
      seen_.push_back(seen);
      cut = options_.cut_at && cuts_done_ < options_.cuts;
      if (cut)
        ++cuts_done_;
    }
    if (options_.hang_from_request && seen_count() > *options_.hang_from_request) {
      while (!stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    std::uint64_t start = 0;
    std::uint64_t stop = archive.size();  // the range's end, past its last byte
    bool ranged = false;
    if (options_.ranges && seen.range.starts_with("bytes=") &&
        (seen.if_range.empty() || seen.if_range == etag)) {
      const std::string value = seen.range.substr(6);
      const auto dash = value.find('-');
      if (dash + 1 == value.size()) {
        start = std::stoull(value);
        ranged = start > 0;
      } else if (options_.closed_ranges && dash == 0) {
        start =
            archive.size() - std::min<std::uint64_t>(std::stoull(value.substr(1)), archive.size());
        ranged = true;
      } else if (options_.closed_ranges && dash != std::string::npos) {
        start = std::stoull(value.substr(0, dash));
        stop = std::min<std::uint64_t>(std::stoull(value.substr(dash + 1)) + 1, archive.size());
        ranged = true;
      }
    }
    std::string response;
    if (start >= archive.size() && start > 0) {
      const std::string page = "<html><body>416 Requested Range Not Satisfiable</body></html>";
      response = "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */" +
                 std::to_string(archive.size()) +
                 "\r\nContent-Length: " + std::to_string(page.size()) +
                 "\r\nConnection: close\r\n\r\n" + page;
      asio::write(socket, asio::buffer(response), error);
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
      return;
    }
    if (ranged) {
      response = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) +
                 "-" + std::to_string(stop - 1) + "/" + std::to_string(archive.size()) + "\r\n";
    } else {
      response = "HTTP/1.1 200 OK\r\n";
    }
    std::string junk;
    if (options_.overrun_bytes > 0 && !overrun_done_ && (ranged || !options_.overrun_ranged_only)) {
      overrun_done_ = true;
      junk.assign(options_.overrun_bytes, 'Z');
    }
    const bool chunked = !junk.empty() && options_.overrun == Overrun::Chunked;
    if (junk.empty() || options_.overrun != Overrun::Unframed) {
      const auto counted = stop - start + (options_.overrun == Overrun::Counted ? junk.size() : 0);
      response += "Content-Length: " + std::to_string(counted) + "\r\n";
    }
    if (chunked)
      response += "Transfer-Encoding: chunked\r\n";
    response += "ETag: " + etag + "\r\nAccept-Ranges: " + (options_.ranges ? "bytes" : "none") +
                "\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(response), error);
    std::uint64_t end = stop;
    if (cut && *options_.cut_at > start && *options_.cut_at < end)
      end = *options_.cut_at;
    std::string body = archive.substr(start, end > start ? end - start : 0) + junk;
    if (options_.wrong_range_bytes && ranged && stop < archive.size() && end > start) {
      auto& lie = body[end - start - 1];
      lie = static_cast<char>(lie ^ 0x5A);
    }
    if (chunked) {
      std::ostringstream size;
      size << std::hex << body.size();
      body = size.str() + "\r\n" + body + "\r\n0\r\n\r\n";
    }
    if (!error && !body.empty()) {
      asio::write(socket, asio::buffer(body), error);
      if (!error)
        sent_ += end - start;
    }
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
  }

  mutable std::mutex mutex_;
  std::string archive_;
  int version_ = 1;
  Options options_;
  int cuts_done_ = 0;
  bool overrun_done_ = false;  // on the server's one thread
  std::vector<Seen> seen_;
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<bool> stopping_{false};
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace launcher::testing
