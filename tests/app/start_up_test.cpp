#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

namespace launcher {
namespace {

const std::filesystem::path kBridge =
    std::filesystem::path(LAUNCHER_BINARY_DIR) / "bin" / "launcher-bridge";

// Preloading it makes libcurl's curl_multi_init fail, as it does when memory runs out.
const std::filesystem::path kNoCurlMulti =
    std::filesystem::path(LAUNCHER_BINARY_DIR) / "lib" / "libno_curl_multi.so";

struct Ended {
  int status = -1;
  std::string error_output;
};

// Runs launcher-bridge with an empty standard input and `preload` preloaded, and collects what
// it writes on standard error.
Ended run_bridge_preloading(const std::filesystem::path& preload) {
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0)
    return {};
  const std::string preload_setting = "LD_PRELOAD=" + preload.string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_ends[1], STDERR_FILENO);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::close(nothing);
    char* const argv[] = {const_cast<char*>(kBridge.c_str()), nullptr};
    // Under AddressSanitizer the preloaded library comes before its runtime, which is fine here.
    char asan_options[] = "ASAN_OPTIONS=verify_asan_link_order=0";
    char* const envp[] = {const_cast<char*>(preload_setting.c_str()), asan_options, nullptr};
    ::execve(kBridge.c_str(), argv, envp);
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  Ended ended;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
    ended.error_output.append(buffer.data(), static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ended;
}

// The sign-in service cannot work without its HTTP client: start-up ends with a fatal line.
TEST(StartUp, EndsWithAFatalLineWhenTheHttpClientCannotBeCreated) {
  ASSERT_TRUE(std::filesystem::exists(kBridge)) << kBridge;
  const auto ended = run_bridge_preloading(kNoCurlMulti);
  EXPECT_EQ(ended.status, 1) << ended.error_output;
  EXPECT_EQ(ended.error_output, "fatal: the HTTP client could not be created\n");
}

}  // namespace
}  // namespace launcher
