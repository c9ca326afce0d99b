#pragma once

#include <windows.h>

namespace launcher {

// The launcher's window, as the owner of what the launcher opens over it (a dialog, the browser
// started for an address): the first visible window of the calling thread that no other window
// owns. Nothing when the window is not shown. Call on the window's thread.
HWND launcher_window();

}  // namespace launcher
