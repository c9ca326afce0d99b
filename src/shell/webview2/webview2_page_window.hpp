#pragma once

// <windows.h> first: WebView2.h builds on it.
#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/page_bridge.hpp"
#include "shell/page_files.hpp"
#include "shell/web_process_restarts.hpp"
#include "shell/webview2/com_handler.hpp"
#include "shell/webview2/win32_main_loop.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

// Starts making a WebView2 environment that keeps its profile in `user_data_folder` and hands it
// to `created` once made, as CreateCoreWebView2EnvironmentWithOptions of WebView2Loader.dll does:
// the program passes that function (it finds the installed WebView2 Runtime); the engine's tests
// pass a double of the runtime's interfaces.
using CreateWebViewEnvironment =
    std::function<HRESULT(const std::wstring& user_data_folder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created)>;

// The launcher's window on Windows: one Win32 window holding one WebView2 controller that fills
// it. The page is served from the program under the application's own origin
// (https://ornevaldis.localhost/, answered by WebResourceRequested, never by the network); its
// messages arrive as web messages and are handled after the event handler has returned, on the
// thread's message loop; answers and events go back by running scripts in the page. When the web
// view's process ends, the page is loaded again from its start (WebProcessRestarts); a page that
// only stops answering is waited for. Its right-click menu keeps the editing items only.
//
// Everything happens on the thread that calls open(), which must be a single-threaded COM
// apartment and run a message loop; WebView2 calls back through that loop.
class WebView2PageWindow {
 public:
  WebView2PageWindow(const ShellContext& context, const PageBridge& bridge,
                     CreateWebViewEnvironment create_environment);
  ~WebView2PageWindow();
  WebView2PageWindow(const WebView2PageWindow&) = delete;
  WebView2PageWindow& operator=(const WebView2PageWindow&) = delete;

  // Creates the window, not shown yet, and asks for the environment; the window is shown with the
  // page once the web view is ready. Fails when the window or the environment cannot be made;
  // nothing has been shown then.
  [[nodiscard]] std::expected<void, std::string> open();

  // Whether the window exists: false once it has closed, or failed before it showed the page.
  bool is_open() const { return window_ != nullptr; }
  // Why the window closed by itself; empty when it was closed by the user (or not yet).
  const std::string& failure() const { return failure_; }

  // Hands a script to the page shown; dropped when no page is shown.
  void evaluate(const std::string& script);

  // Restores the window if minimised and makes it the foreground window. Asked before the window
  // is shown (a second start while this one starts), it is kept and done once the window shows.
  void bring_to_front();

  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  [[nodiscard]] std::expected<void, std::string> make_window();
  HRESULT ask_for_environment();
  HRESULT on_environment_created(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller_created(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure_web_view();
  HRESULT listen_to_web_view();
  HRESULT add_page_scripts_then_start();
  void start();
  void load_start_page();
  HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void handle_page_message(const std::string& message, std::uint64_t document);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void after_process_end(COREWEBVIEW2_PROCESS_FAILED_KIND kind, const std::string& reason);
  void show_stopped_text();
  void close_web_view();
  // Ends the window with `text` as its failure; once the window has been shown, writes the line
  // and shows the stopped text instead.
  void fail(std::string text);
  void fit_contents();

  // What callbacks hold to reach this window: WebView2 may complete a request, and an answer may
  // arrive, after the window object is gone.
  std::weak_ptr<WebView2PageWindow*> alive() const { return self_; }

  const ShellContext& context_;
  const PageBridge& bridge_;
  CreateWebViewEnvironment create_environment_;
  PageFiles files_;
  // Page messages wait here until the web view's event handler has returned.
  Win32MainLoop page_messages_;
  std::shared_ptr<WebView2PageWindow*> self_;

  HWND window_ = nullptr;
  bool class_registered_ = false;
  HICON icon_ = nullptr;
  HICON small_icon_ = nullptr;
  HWND stopped_text_ = nullptr;
  bool shown_ = false;
  bool front_requested_ = false;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> web_view_;
  // The completion of every script handed to the page: the page answers nothing back.
  ComRef<ICoreWebView2ExecuteScriptCompletedHandler> script_ran_;
  std::string failure_;
  // Counts the documents shown; a message or an answer of an earlier document is not carried to
  // a later one, whose calls are numbered afresh.
  std::uint64_t document_ = 0;
  WebProcessRestarts restarts_;
};

}  // namespace launcher
