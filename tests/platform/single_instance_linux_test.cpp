#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/single_instance.hpp"

namespace launcher {
namespace {

// Another user's process cannot reach the holder: its socket lies in a folder only the holder's
// user may enter. Checked from a child that becomes the user "nobody", so only when run as root.
TEST(SingleInstanceLinux, AnotherUserCannotReachTheHolder) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  const std::string name =
      "com.ornevaldis.launcher-test-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  auto holder = claim_instance(name, [] {});
  ASSERT_TRUE(holder && *holder);
  const std::string runtime = g_get_user_runtime_dir();
  const std::string socket_path = runtime + "/" + name + "/instance.socket";
  // The runtime folder itself may be passed through for the time of the test, so that the claim's
  // own folder is what keeps the other user out.
  struct stat runtime_info{};
  ASSERT_EQ(::stat(runtime.c_str(), &runtime_info), 0);
  ASSERT_EQ(::chmod(runtime.c_str(), runtime_info.st_mode | 0011), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls from here on: the child of a process with threads.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::_exit(connected == 0 ? 1 : (errno == EACCES ? 0 : 3));
  }
  int status = 0;
  const pid_t ended = ::waitpid(child, &status, 0);
  ::chmod(runtime.c_str(), runtime_info.st_mode & 07777);
  ASSERT_EQ(ended, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: connected; 2: could not become nobody; 3: other error";
}

}  // namespace
}  // namespace launcher
