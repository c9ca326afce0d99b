
#include "platform/held_file_retry.hpp"

namespace launcher {

// Linux has no share modes: a file that another process reads never stops a write, a rename or a
// removal, so no error here is one to wait out.
bool is_held_file_error(const std::error_code&) {
  return false;
}

}  // namespace launcher
