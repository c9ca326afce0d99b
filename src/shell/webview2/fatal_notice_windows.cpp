/*
 * Shows a UTF-8 title and text in an error box without an owner, blocking until it is dismissed.
 */
#include <windows.h>

#include "platform/wide_text.hpp"
#include "shell/fatal_notice.hpp"

namespace launcher {

void show_fatal_notice(std::string_view title, std::string_view text) {
  MessageBoxW(nullptr, wide_from_utf8(text).c_str(), wide_from_utf8(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace launcher
