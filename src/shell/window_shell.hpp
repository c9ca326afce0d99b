#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "runtime/main_loop.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_files.hpp"

namespace launcher {

// A colour of 8-bit red, green and blue.
struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The application's single window.
struct WindowConfig {
  std::string label = "main";
  std::string title;
  // The launcher's window size, inside its frame, in logical pixels.
  int inner_width = 900;
  int inner_height = 620;
  bool resizable = true;
  bool decorations = true;
  bool takes_focus = true;
  // 8-bit RGBA pixels, rows top to bottom, icon_size x icon_size.
  std::span<const std::uint8_t> icon_rgba;
  int icon_size = 0;
  // What the window and its web view show where the page has not painted yet.
  RgbColour background{.red = 0xFF, .green = 0xFF, .blue = 0xFF};
};

// How the application names itself to the web engine (WebDriver sessions see it).
struct ApplicationIdentity {
  std::string name;
  std::string version;  // MAJOR.MINOR.PATCH
};

// Everything the shell needs to show the page: the window, the page files it serves under the
// application's own origin, the script that runs before any page script, and the folder where the
// web view keeps its profile (local storage, caches) from one run to the next.
struct ShellContext {
  WindowConfig window;
  ApplicationIdentity application;
  std::span<const PageFile> page_files;
  std::string init_script;
  std::string profile_dir;
  // Test builds started with --automation: WebDriver may drive the web view.
  bool automation = false;
  // Test builds started with --automation, on GTK: while this file does not exist, requests for
  // the page's scripts (".js") wait, so that the window tests can use the page as the build drew
  // it, before its script runs. Empty: nothing waits.
  std::string scripts_held_until;
  // Runs once on the main thread when the window exists and its page is loading.
  std::function<void()> on_window_created;
};

// A desktop window hosting a web view that shows the page. One engine per platform: shell/gtk/
// (GTK 3 + WebKitGTK) on Linux, shell/webview2/ (Win32 + Microsoft WebView2) on Windows;
// everything above it is platform-independent.
class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Creates the window, loads the page and runs the event loop on the calling thread until the
  // window is closed. Fails with a description when the shell cannot start (no display, for
  // example); nothing has been shown then.
  [[nodiscard]] virtual std::expected<void, std::string> run(const ShellContext& context,
                                                             const PageBridge& bridge) = 0;

  // Hands a script to the page currently shown; main thread only. Dropped when no page is shown.
  virtual void evaluate(std::string script) = 0;

  // Brings the window to the front (restored if minimised) and gives it the focus, when another
  // start of the launcher asks for it; main thread only. Nothing happens before the window exists.
  virtual void bring_to_front() = 0;
};

// The shell of this platform, and the main loop of the thread that runs it (the toolkit's own
// loop): answers and events for the page are posted to it.
std::unique_ptr<WindowShell> make_window_shell();
std::unique_ptr<MainLoop> make_window_main_loop();

}  // namespace launcher
