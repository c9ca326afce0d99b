#pragma once

#include <expected>
#include <string>

namespace launcher {

// The web engine runtime that the system must provide for the window: the Microsoft Edge WebView2
// Runtime on Windows. On Linux WebKitGTK is a dependency of the program itself, so it is never
// missing once the program starts.
struct MissingRuntime {
  std::string name;           // "the Microsoft Edge WebView2 Runtime"
  std::string download_page;  // where the user gets it
};

// Whether the window's runtime is installed, or what is missing and where to get it.
[[nodiscard]] std::expected<void, MissingRuntime> find_window_runtime();

// What the user is told when the runtime is missing: what is missing, where to get it, and the
// question whether to open the download page now (a yes/no box).
struct RuntimeNotice {
  std::string title;
  std::string text;
};
RuntimeNotice missing_runtime_notice(const MissingRuntime& missing);

// Shows the notice in a yes/no message box of its own (no window exists by then) and waits for the
// answer; "yes" opens the download page in the default browser.
void show_missing_runtime_notice(const MissingRuntime& missing);

}  // namespace launcher
