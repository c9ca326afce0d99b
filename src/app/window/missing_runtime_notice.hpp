#pragma once

namespace launcher {

// When the window could not start because the system lacks the web engine runtime, tells the user
// what is missing and how to get it (shell/missing_runtime.hpp) before the launcher ends; does
// nothing when the runtime is there (the window failed for another reason). True when it told.
//
// Test builds (LAUNCHER_AUTOMATION) started with ORNEVALDIS_TEST_NOTICE_FILE set write the notice's
// title and text to that file instead, since nobody could answer a modal box under test.
bool tell_if_window_runtime_missing();

}  // namespace launcher
