#include "platform/standard_output.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace launcher {

bool has_standard_output() {
  return ::fcntl(STDOUT_FILENO, F_GETFD) != -1 || ::fcntl(STDERR_FILENO, F_GETFD) != -1;
}

}  // namespace launcher
