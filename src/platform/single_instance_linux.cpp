/*
 * Holds a per-user claim with an flock and serves show requests over a Unix socket. claim_instance
 * checks the private folder, takes the lock, binds the socket and hands these, with an eventfd, to
 * a claim object whose thread answers peers one at a time. ask_instance_to_show is the other end:
 * it connects, sends "show\n" and waits for "ok\n". The lock is taken before the socket's path is
 * touched and given up after the socket is removed, so whoever holds the lock owns that path.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "core/try.hpp"

namespace launcher {

namespace {

constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kTaken = "ok\n";
// How long either side waits for the other's few bytes.
constexpr int kExchangeTimeoutMs = 5000;

std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// An open file descriptor, closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  // The source is left at -1, so only one of the two objects closes the descriptor.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0)
      ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct ClaimPaths {
  std::string folder;
  std::string lock;
  std::string socket;
};

// The claim's folder in the user's runtime folder, made if missing, and checked to be a folder of
// this user that nobody else may enter: what is in it is then the user's own.
[[nodiscard]] std::expected<ClaimPaths, std::string> private_folder(std::string_view name) {
  ClaimPaths paths;
  paths.folder = std::string(g_get_user_runtime_dir()) + "/" + std::string(name);
  paths.lock = paths.folder + "/instance.lock";
  paths.socket = paths.folder + "/instance.socket";
  if (::mkdir(paths.folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(errno_text("cannot make " + paths.folder));
  struct stat info{};
  if (::lstat(paths.folder.c_str(), &info) != 0)
    return std::unexpected(errno_text("cannot read " + paths.folder));
  // lstat does not follow links, so a symbolic link in the folder's place fails S_ISDIR. The mask
  // 077 covers group and others: mode 0700 gives 0 and passes, 0750 gives 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    return std::unexpected(paths.folder + " is not a folder that only this user may enter");
  // sun_path must also hold the closing null: on Linux it has 108 bytes, so a path of 107 fits and
  // one of 108 is refused.
  if (paths.socket.size() >= sizeof(sockaddr_un::sun_path))
    return std::unexpected(paths.socket + " is too long a name for a socket");
  return paths;
}

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte is the closing null; private_folder has already checked that it fits.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The limit is 5000 / 1000 = 5 s for each blocking call, not for the exchange as a whole.
void set_timeouts(int fd) {
  const timeval timeout{.tv_sec = kExchangeTimeoutMs / 1000, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Reads what the peer sends, up to `limit` bytes or its line break.
std::string read_line(int fd, std::size_t limit) {
  std::string text;
  char c = 0;
  // A closed connection, an error or a timeout also ends the loop and yields the part read so far,
  // so callers compare the result with the whole expected text.
  while (text.size() < limit && ::recv(fd, &c, 1, 0) == 1) {
    text.push_back(c);
    if (c == '\n')
      break;
  }
  return text;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // send may take only part of the text, hence the loop; MSG_NOSIGNAL turns a peer that has gone
    // into an error here instead of a SIGPIPE, which would by default end the process.
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

class LinuxInstanceClaim final : public InstanceClaim {
 public:
  LinuxInstanceClaim(ClaimPaths paths, Descriptor lock, Descriptor listener, Descriptor wake,
                     ShowRequest on_show)
      : paths_(std::move(paths)),
        lock_(std::move(lock)),
        listener_(std::move(listener)),
        wake_(std::move(wake)),
        on_show_(std::move(on_show)) {
    // Started in the body, when the members that serve reads are already set.
    thread_ = std::thread([this] { serve(); });
  }

  // The write makes wake_ readable, which ends the poll in serve; the join then waits out an
  // answer still in progress, including its on_show_ call.
  ~LinuxInstanceClaim() override {
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
    listener_.reset();
    // Still under the lock: a later holder's socket at the same path is never removed.
    ::unlink(paths_.socket.c_str());
    lock_.reset();
  }

 private:
  void serve() {
    pollfd watched[2] = {{.fd = listener_.get(), .events = POLLIN, .revents = 0},
                         {.fd = wake_.get(), .events = POLLIN, .revents = 0}};
    while (true) {
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      // Looked at before the listener, so an ending claim takes no further peer even when one is
      // waiting.
      if (watched[1].revents != 0)
        return;
      Descriptor peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer.valid())
        answer(peer.get());
    }
  }

  void answer(int peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != ::geteuid()) {
      return;
    }
    set_timeouts(peer);
    if (read_line(peer, kShowRequest.size()) != kShowRequest)
      return;
    // The callback runs before the answer, so "ok\n" tells the asker that on_show_ has returned.
    on_show_();
    (void)send_all(peer, kTaken);
  }

  ClaimPaths paths_;
  Descriptor lock_;
  Descriptor listener_;
  Descriptor wake_;
  ShowRequest on_show_;
  std::thread thread_;
};

}  // namespace

std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(std::string_view name,
                                                                          ShowRequest on_show) {
  auto paths = TRY(private_folder(name));
  // An flock belongs to the open file, which a forked child shares; O_CLOEXEC closes the
  // descriptor when another program is executed, so that program cannot keep the claim held.
  // O_NOFOLLOW refuses a symbolic link.
  Descriptor lock(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.valid())
    return std::unexpected(errno_text("cannot open " + paths.lock));
  int locked = 0;
  while ((locked = ::flock(lock.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    if (errno == EWOULDBLOCK)
      return nullptr;
    return std::unexpected(errno_text("cannot lock " + paths.lock));
  }

  // The holder's socket: one that a killed holder left is replaced.
  ::unlink(paths.socket.c_str());
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = socket_address(paths.socket);
  if (!listener.valid() ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return std::unexpected(errno_text("cannot listen on " + paths.socket));
  }
  Descriptor wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake.valid())
    return std::unexpected(errno_text("cannot make an event descriptor"));
  return std::make_unique<LinuxInstanceClaim>(
      std::move(paths), std::move(lock), std::move(listener), std::move(wake), std::move(on_show));
}

std::expected<void, std::string> ask_instance_to_show(std::string_view name) {
  const auto paths = TRY(private_folder(name));
  Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!peer.valid())
    return std::unexpected(errno_text("cannot make a socket"));
  const sockaddr_un address = socket_address(paths.socket);
  // Fails when the socket is missing, and also when one left behind has no listener.
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(errno_text("cannot reach the running launcher"));
  set_timeouts(peer.get());
  if (!send_all(peer.get(), kShowRequest) || read_line(peer.get(), kTaken.size()) != kTaken)
    return std::unexpected(std::string("the running launcher did not take the request"));
  return {};
}

}  // namespace launcher
