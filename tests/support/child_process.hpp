#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

// A program that a test starts and ends the hard way: kill() stops it at once, as SIGKILL or
// TerminateProcess do, so that none of its own clean-up runs (child_process_linux.cpp,
// child_process_windows.cpp). The destructor kills it too when it still runs.
class ChildProcess {
 public:
  // Starts `program` with `arguments` (ASCII texts) in the folder `working_folder`; throws when it
  // cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_folder);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Ends the process and returns once the system has done away with it.
  void kill();

 private:
  std::intptr_t process_ = -1;
};

}  // namespace launcher::testing
