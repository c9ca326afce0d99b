#include "shell/fatal_notice.hpp"

namespace launcher {

void show_fatal_notice(std::string_view /*title*/, std::string_view /*text*/) {}

}  // namespace launcher
