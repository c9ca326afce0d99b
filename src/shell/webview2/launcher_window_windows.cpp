/*
 * Walks the calling thread's top-level windows; the callback stores its match through the pointer
 * in LPARAM and returns FALSE to end the walk.
 */
#include "shell/webview2/launcher_window.hpp"

namespace launcher {

HWND launcher_window() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
          return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace launcher
