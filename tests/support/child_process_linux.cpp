/*
 * Starts a program with posix_spawn and ends it with SIGKILL. The pid is kept in process_, where a
 * negative value means there is nothing left to end.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include <stdexcept>

#include "support/child_process.hpp"

extern char** environ;

namespace launcher::testing {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder) {
  std::string name = program.string();
  std::vector<std::string> texts(arguments);
  std::vector<char*> argv{name.data()};
  // These pointers lead into `name` and `texts`, so neither may change before the spawn.
  for (auto& text : texts)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes folder before it runs the program, so a relative `name` is looked up from
  // there.
  posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    throw std::runtime_error("cannot start " + name);
  process_ = pid;
}

ChildProcess::~ChildProcess() {
  kill();
}

void ChildProcess::kill() {
  if (process_ < 0)
    return;
  const auto pid = static_cast<pid_t>(process_);
  // Cleared first, so that the destructor after an explicit kill() cannot signal a pid since given
  // to another process.
  process_ = -1;
  ::kill(pid, SIGKILL);
  // Without waitpid the killed child would stay behind as a zombie.
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace launcher::testing
