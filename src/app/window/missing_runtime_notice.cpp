#include "app/window/missing_runtime_notice.hpp"

#include <cstdlib>
#include <fstream>

#include "core/utf8_path.hpp"
#include "launcher/build_config.hpp"
#include "shell/missing_runtime.hpp"

namespace launcher {

bool tell_if_window_runtime_missing() {
  const auto runtime = find_window_runtime();
  if (runtime)
    return false;
  if constexpr (build_config::kAutomation) {
    if (const char* file = std::getenv("ORNEVALDIS_TEST_NOTICE_FILE"); file != nullptr) {
      const RuntimeNotice notice = missing_runtime_notice(runtime.error());
      std::ofstream(path_from_utf8(file), std::ios::binary) << notice.title << "\n" << notice.text;
      return true;
    }
  }
  show_missing_runtime_notice(runtime.error());
  return true;
}

}  // namespace launcher
