// The WebView2 engine's own logic, driven through a double of the runtime's interfaces
// (webview2_runtime_double.hpp) in a real Win32 window: what it sets up before the page loads,
// which requests and messages it answers, where it lets the web view go, and what it does when a
// process of the web view ends or the window closes. The WebView2 Runtime itself is not here.

#include "shell/webview2/webview2_page_window.hpp"

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_table.hpp"
#include "platform/wide_text.hpp"
#include "runtime/task_runtime.hpp"
#include "shell/page_bridge.hpp"
#include "shell/stored_page_files.hpp"
#include "shell/web_process_restarts.hpp"
#include "shell/webview2/launcher_window.hpp"
#include "shell/webview2/win32_main_loop.hpp"
#include "shell/webview2_runtime_double.hpp"
#include "support/captured_output.hpp"
#include "support/output_lines.hpp"

namespace launcher {
namespace {

using testing::ControllerDouble;
using testing::WebView2RuntimeDouble;
using testing::WebViewDouble;

constexpr wchar_t kStartUri[] = L"https://ornevaldis.localhost/";
constexpr char kIndex[] = "<!doctype html><title>page</title>";
constexpr char kScript[] = "console.log('page');";

// The thread's message loop, as the window runs it, until `done` (false when it does not come).
template <typename Done>
bool pump_until(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The main loop of the window's thread, counting the work posted to it and the work done.
class CountingLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override {
    ++posted_;
    loop_.post([this, work = std::move(work)] {
      work();
      ++ran_;
    });
  }
  int posted() const { return posted_; }
  bool idle() const { return ran_ == posted_; }

 private:
  Win32MainLoop loop_;
  std::atomic<int> posted_ = 0;
  std::atomic<int> ran_ = 0;
};

class WebView2PageWindowTest : public ::testing::Test {
 protected:
  WebView2PageWindowTest() {
    files_.add("index.html", kIndex);
    files_.add("assets/app.js", kScript);
    files_.add_damaged("assets/damaged.js");
    page_files_ = files_.files();
    context_.window.title = "Ornevaldis Launcher";
    context_.window.background = {.red = 0x2F, .green = 0x3A, .blue = 0x4E};
    context_.page_files = page_files_;
    context_.init_script = R"(window.__ORNEVALDIS__ = Object.freeze({"version":"1.6.7"});)";
    context_.profile_dir = R"(C:\users\me\AppData\Local\Ornevaldis\Launcher\WebView2)";
    context_.on_window_created = [this] { ++windows_created_; };
  }
  void TearDown() override {
    released_ = true;
    window_.reset();
    runtime_.join();
  }

  // Opens the window and waits until its page is loading.
  void open_page() {
    window_.emplace(context_, bridge_, runtime_double_.environment_factory());
    const auto opened = window_->open();
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(pump_until([&] {
      return runtime_double_.has_web_view() && !runtime_double_.web_view().document().empty();
    }));
  }

  // A message from the page shown.
  void send(const std::string& message) {
    WebViewDouble& web_view = runtime_double_.web_view();
    web_view.post_message(web_view.document(), wide_from_utf8(message));
  }

  std::vector<CommandSpec> command_specs() {
    std::vector<CommandSpec> specs;
    // A text that is not all UTF-8, as a file name read from the disk may be.
    specs.push_back({"bytes", ImmediateBody([](const Json&) -> CommandResult {
                       return Json(std::string("caf\xc3\xa9 \xff"));
                     })});
    specs.push_back({"count", ImmediateBody([this](const Json&) -> CommandResult {
                       return Json(++commands_run_);
                     })});
    specs.push_back({"wait", TaskBody([this](Json) -> asio::awaitable<CommandResult> {
                       task_started_ = true;
                       while (!released_)
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                       co_return Json("released");
                     })});
    return specs;
  }

  // The runtime double first: the window goes before what it holds of the runtime.
  WebView2RuntimeDouble runtime_double_;
  testing::StoredFiles files_;
  std::vector<PageFile> page_files_;
  TaskRuntime runtime_;
  CountingLoop main_loop_;
  int commands_run_ = 0;
  std::atomic<bool> task_started_ = false;
  std::atomic<bool> released_ = false;
  struct Opened {
    std::string address;
    bool inside_event_handler;
  };
  std::vector<Opened> opened_;
  CommandTable commands_{command_specs(), runtime_.executor(), main_loop_};
  PageBridge bridge_{commands_, nullptr, [this](const std::string& address) {
                       opened_.push_back({address, runtime_double_.web_view().raising()});
                       return std::expected<void, std::string>();
                     }};
  ShellContext context_;
  int windows_created_ = 0;
  std::optional<WebView2PageWindow> window_;
};

TEST_F(WebView2PageWindowTest, SetsUpTheWebViewBeforeItLoadsThePage) {
  for (const bool automation : {false, true}) {
    SCOPED_TRACE(automation ? "test build started for WebDriver" : "release");
    context_.automation = automation;
    windows_created_ = 0;
    ASSERT_NO_FATAL_FAILURE(open_page());
    WebViewDouble& web_view = runtime_double_.web_view();
    auto& controller = runtime_double_.controller();
    const HWND window = window_->window();

    EXPECT_EQ(runtime_double_.user_data_folders.back(), wide_from_utf8(context_.profile_dir));
    EXPECT_EQ(controller.parent, window);
    // An application's window, not a browser's: no browser keys, zoom or status bar; the
    // right-click menu stays; developer tools only for WebDriver.
    const std::map<std::string, BOOL> settings = {
        {"AreBrowserAcceleratorKeysEnabled", FALSE},
        {"AreDefaultContextMenusEnabled", TRUE},
        {"AreDefaultScriptDialogsEnabled", TRUE},
        {"AreDevToolsEnabled", automation ? TRUE : FALSE},
        {"AreHostObjectsAllowed", FALSE},
        {"IsBuiltInErrorPageEnabled", TRUE},
        {"IsScriptEnabled", TRUE},
        {"IsStatusBarEnabled", FALSE},
        {"IsWebMessageEnabled", TRUE},
        {"IsZoomControlEnabled", FALSE},
    };
    EXPECT_EQ(web_view.settings().values(), settings);
    EXPECT_FALSE(controller.external_drop);

    // The page's background everywhere before the page paints: in the web view before the first
    // navigation, and as the window's own.
    ASSERT_EQ(web_view.navigations.size(), 1u);
    EXPECT_EQ(web_view.navigations[0].uri, kStartUri);
    ASSERT_TRUE(web_view.navigations[0].background.has_value());
    const COREWEBVIEW2_COLOR background = *web_view.navigations[0].background;
    EXPECT_EQ((std::vector<int>{background.A, background.R, background.G, background.B}),
              (std::vector<int>{0xFF, 0x2F, 0x3A, 0x4E}));
    LOGBRUSH brush{};
    ASSERT_NE(GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)),
                         sizeof brush, &brush),
              0);
    EXPECT_EQ(brush.lbColor, RGB(0x2F, 0x3A, 0x4E));

    // The whole injected script is for the top document only: child frames get neither the way
    // to the back end nor the configuration.
    ASSERT_EQ(web_view.scripts_added.size(), 1u);
    const std::string script = utf8_from_wide(web_view.scripts_added[0]);
    EXPECT_TRUE(script.starts_with("if (window.top === window) {\n")) << script;
    EXPECT_TRUE(script.ends_with("\n" + context_.init_script + "\n}")) << script;
    EXPECT_NE(script.find("window.chrome.webview"), std::string::npos) << script;

    // Shown with the web view filling it, once.
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(launcher_window(), window);
    EXPECT_TRUE(controller.visible);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&controller.bounds, &client));
    EXPECT_EQ(windows_created_, 1);
    window_.reset();
  }
}

TEST_F(WebView2PageWindowTest, ServesThePageFilesUnderItsOwnOriginOnly) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  struct Row {
    std::wstring uri;
    std::optional<int> status;  // nothing: not answered here
    std::string body;
    std::wstring headers;
  };
  const Row rows[] = {
      {L"https://ornevaldis.localhost/", 200, kIndex, L"Content-Type: text/html"},
      {L"https://ornevaldis.localhost/assets/app.js?v=2", 200, kScript,
       L"Content-Type: text/javascript"},
      // A route of the page's router: the page itself.
      {L"https://ornevaldis.localhost/deployments", 200, kIndex, L"Content-Type: text/html"},
      {L"https://ornevaldis.localhost/assets/damaged.js", 404, "", L""},
      {L"https://example.com/assets/app.js", std::nullopt, "", L""},
      {L"https://ornevaldis.localhost.example.com/", std::nullopt, "", L""},
      {L"http://ornevaldis.localhost/", std::nullopt, "", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8_from_wide(row.uri));
    const auto args = web_view.request(row.uri);
    if (!row.status) {
      EXPECT_EQ(args->response(), nullptr);
      continue;
    }
    ASSERT_NE(args->response(), nullptr);
    EXPECT_EQ(args->response()->status, *row.status);
    EXPECT_EQ(args->response()->body, row.body);
    EXPECT_EQ(args->response()->headers, row.headers);
  }
}

TEST_F(WebView2PageWindowTest, AnswersTheMessagesOfTheDocumentShownOnly) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();

  // An answer goes back by ExecuteScript, its JSON as dump_json writes it (bytes that are not
  // UTF-8 replaced).
  send(R"({"id":1,"kind":"invoke","cmd":"bytes","args":{}})");
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 1; }));
  EXPECT_EQ(web_view.scripts_run[0],
            "window.__ornevaldisReply(1, {\"ok\":true,\"value\":\"caf\xc3\xa9 \xef\xbf\xbd\"});");

  // A document of another origin reaches nothing.
  web_view.post_message(L"https://example.com/", LR"({"id":2,"kind":"invoke","cmd":"count"})");
  // A message of a document that is replaced before the message is handled is dropped.
  send(R"({"id":3,"kind":"invoke","cmd":"count","args":{}})");
  ASSERT_TRUE(web_view.navigation_starting(L"https://ornevaldis.localhost/deployments"));
  // So is the answer of a task whose document is replaced while it runs.
  send(R"({"id":4,"kind":"invoke","cmd":"wait","args":{}})");
  ASSERT_TRUE(pump_until([&] { return task_started_.load(); }));
  ASSERT_TRUE(web_view.navigation_starting(kStartUri));
  const int posted = main_loop_.posted();
  released_ = true;
  ASSERT_TRUE(pump_until([&] { return main_loop_.posted() > posted && main_loop_.idle(); }));
  EXPECT_EQ(commands_run_, 0);
  EXPECT_EQ(web_view.scripts_run.size(), 1u);

  // The new document's own messages are answered.
  send(R"({"id":5,"kind":"invoke","cmd":"count","args":{}})");
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 2; }));
  EXPECT_EQ(web_view.scripts_run[1], R"(window.__ornevaldisReply(5, {"ok":true,"value":1});)");
}

// Addresses are opened after the web view's event handler has returned: the browser's start may
// run a message loop of the shell's own, which WebView2 does not take inside its handlers.
TEST_F(WebView2PageWindowTest, OpensAddressesAfterTheEventHandlerHasReturned) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  send(R"({"id":7,"kind":"open","url":"https://example.com/docs"})");
  EXPECT_TRUE(opened_.empty()) << "opened inside the event handler";
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 1; }));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].address, "https://example.com/docs");
  EXPECT_FALSE(opened_[0].inside_event_handler);
  EXPECT_EQ(web_view.scripts_run[0], R"(window.__ornevaldisReply(7, {"ok":true,"value":null});)");
}

TEST_F(WebView2PageWindowTest, KeepsToItsOwnPage) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  const struct {
    std::wstring uri;
    bool goes_ahead;
  } navigations[] = {
      {L"https://ornevaldis.localhost/deployments", true},
      {L"https://example.com/", false},
      {L"https://ornevaldis.localhost.example.com/", false},
      {L"http://ornevaldis.localhost/", false},
      {L"file:///C:/ORNEVALDIS/deployments/", false},
  };
  for (const auto& navigation : navigations) {
    EXPECT_EQ(web_view.navigation_starting(navigation.uri), navigation.goes_ahead)
        << utf8_from_wide(navigation.uri);
  }
  for (const wchar_t* uri : {L"https://ornevaldis.localhost/", L"https://example.com/"}) {
    const auto args = web_view.new_window(uri);
    EXPECT_TRUE(args->handled) << utf8_from_wide(uri);
    EXPECT_FALSE(args->new_window_given) << utf8_from_wide(uri);
  }
}

TEST_F(WebView2PageWindowTest, ReloadsThePageWhenItsProcessEndsAndStopsAtASecondEndWithinAMinute) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  send(R"({"id":1,"kind":"invoke","cmd":"count","args":{}})");
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 1; }));
  ASSERT_TRUE(web_view.navigation_starting(L"https://ornevaldis.localhost/deployments"));

  testing::CapturedOutput captured_stdout;
  web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  // The page starts again at its start (the sign-in screen), as after a start of the launcher.
  const bool reloaded = pump_until(
      [&] { return web_view.navigations.size() == 2 && web_view.document() == kStartUri; });
  // WebView2 brings a frame's or the GPU's process back itself: the page goes on.
  web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  const bool still_shown = !runtime_double_.controller().closed;
  // A second end within the minute shows the text instead of reloading again.
  web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED);
  const bool stopped = pump_until([&] { return runtime_double_.controller().closed; });
  const std::string output = captured_stdout.take();

  ASSERT_TRUE(reloaded);
  EXPECT_EQ(web_view.navigations[1].uri, kStartUri);
  EXPECT_TRUE(still_shown);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(
      testing::split_lines(output),
      (std::vector<std::string>{"Web view process ended (crashed); reloading the page",
                                "Web view process ended again within a minute; not reloading"}));
  EXPECT_EQ(web_view.navigations.size(), 2u);
  ASSERT_TRUE(window_->is_open());
  EXPECT_TRUE(IsWindowVisible(window_->window()));
  const HWND text = FindWindowExW(window_->window(), nullptr, L"STATIC", nullptr);
  ASSERT_NE(text, nullptr);
  wchar_t shown[256] = {};
  GetWindowTextW(text, shown, 256);
  EXPECT_EQ(utf8_from_wide(shown), kPageStoppedText);
  EXPECT_TRUE(IsWindowVisible(text));
}

TEST_F(WebView2PageWindowTest, GetsANewWebViewWhenTheBrowserProcessEnds) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  ControllerDouble& first = runtime_double_.controller();

  testing::CapturedOutput captured_stdout;
  first.web_view().process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                                  COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED);
  const bool renewed = pump_until([&] {
    return runtime_double_.environments.size() == 2 && runtime_double_.has_web_view() &&
           !runtime_double_.web_view().document().empty();
  });
  const std::string output = captured_stdout.take();
  ASSERT_TRUE(renewed);
  EXPECT_EQ(testing::split_lines(output),
            (std::vector<std::string>{"Web view process ended (killed); reloading the page"}));

  // Set up as at the start, in the same window, with the same profile.
  WebViewDouble& web_view = runtime_double_.web_view();
  EXPECT_TRUE(first.closed);
  EXPECT_EQ(runtime_double_.user_data_folders[1], runtime_double_.user_data_folders[0]);
  EXPECT_EQ(runtime_double_.controller().parent, window_->window());
  EXPECT_TRUE(runtime_double_.controller().visible);
  EXPECT_EQ(web_view.settings().values().at("AreBrowserAcceleratorKeysEnabled"), FALSE);
  EXPECT_EQ(web_view.scripts_added.size(), 1u);
  ASSERT_EQ(web_view.navigations.size(), 1u);
  EXPECT_EQ(web_view.navigations[0].uri, kStartUri);
  EXPECT_EQ(windows_created_, 1);

  send(R"({"id":1,"kind":"invoke","cmd":"count","args":{}})");
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 1; }));
  EXPECT_EQ(web_view.scripts_run[0], R"(window.__ornevaldisReply(1, {"ok":true,"value":1});)");
}

// A busy PC: the renderer is reported as not answering every few seconds, and the page comes back
// by itself. Nothing is reloaded (which would sign the user out); a renderer that exits still is.
TEST_F(WebView2PageWindowTest, WaitsForAPageThatStopsAnsweringAndReloadsOneThatExits) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  ASSERT_TRUE(web_view.navigation_starting(L"https://ornevaldis.localhost/deployments"));

  testing::CapturedOutput captured_stdout;
  for (int report = 0; report < 5; ++report) {
    web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                            COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE);
  }
  // Handled in order after the reports: once it is answered, the reports have been acted on.
  send(R"({"id":1,"kind":"invoke","cmd":"count","args":{}})");
  ASSERT_TRUE(pump_until([&] { return web_view.scripts_run.size() == 1; }));
  const std::string while_stalled = captured_stdout.take();
  EXPECT_EQ(web_view.navigations.size(), 1u);
  EXPECT_EQ(web_view.document(), L"https://ornevaldis.localhost/deployments");
  EXPECT_FALSE(runtime_double_.controller().closed);
  EXPECT_EQ(
      testing::split_lines(while_stalled),
      (std::vector<std::string>{"Web view page is not answering; waiting up to 90 s for it"}));

  testing::CapturedOutput captured_after_exit;
  web_view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                          COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  const bool reloaded = pump_until(
      [&] { return web_view.navigations.size() == 2 && web_view.document() == kStartUri; });
  const std::string after_exit = captured_after_exit.take();
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(testing::split_lines(after_exit),
            (std::vector<std::string>{"Web view process ended (crashed); reloading the page"}));
  EXPECT_FALSE(runtime_double_.controller().closed);
}

// The browser process ended and no new web view can be made: the window stays, with the text in
// place of the page and a line saying why, rather than ending the launcher mid-session.
TEST_F(WebView2PageWindowTest, ShowsTheStoppedTextWhenTheWebViewCannotBeMadeAgain) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  runtime_double_.completion_result = E_FAIL;
  testing::CapturedOutput captured_stdout;
  runtime_double_.web_view().process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED,
                                            COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  const bool stopped = pump_until([&] {
    return window_->is_open() &&
           FindWindowExW(window_->window(), nullptr, L"STATIC", nullptr) != nullptr;
  });
  const auto lines = testing::split_lines(captured_stdout.take());
  ASSERT_TRUE(stopped) << "the window closed: " << window_->failure();
  EXPECT_TRUE(window_->failure().empty()) << window_->failure();
  EXPECT_EQ(runtime_double_.environments.size(), 2u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Web view process ended (crashed); reloading the page");
  EXPECT_TRUE(
      lines[1].starts_with("The page cannot be shown again: cannot start the WebView2 "
                           "Runtime: "))
      << lines[1];
  wchar_t shown[256] = {};
  GetWindowTextW(FindWindowExW(window_->window(), nullptr, L"STATIC", nullptr), shown, 256);
  EXPECT_EQ(utf8_from_wide(shown), kPageStoppedText);
  EXPECT_TRUE(IsWindowVisible(window_->window()));
}

// The right-click menus the runtime would show, and what is left of each: the editing items
// only, and no menu at all where none is left (the page, a link, an image).
TEST_F(WebView2PageWindowTest, KeepsOnlyTheEditingItemsOfTheRightClickMenu) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  WebViewDouble& web_view = runtime_double_.web_view();
  EXPECT_EQ(web_view.settings().values().at("AreDefaultContextMenusEnabled"), TRUE);
  const struct {
    const char* where;
    std::vector<std::wstring> menu;
    std::vector<std::wstring> shown;
  } cases[] = {
      {"the page",
       {L"back", L"forward", L"reload", L"-", L"saveAs", L"print", L"createQrCode", L"-",
        L"inspectElement"},
       {}},
      {"a password field",
       {L"emoji", L"-", L"undo", L"redo", L"-", L"cut", L"copy", L"paste", L"pasteAndMatchStyle",
        L"-", L"selectAll", L"-", L"spellCheck"},
       {L"undo", L"redo", L"separator", L"cut", L"copy", L"paste", L"pasteAndMatchStyle",
        L"separator", L"selectAll"}},
      {"selected text", {L"copy", L"-", L"print", L"-", L"inspectElement"}, {L"copy"}},
      {"a link",
       {L"openLinkInNewWindow", L"copyLinkToClipboard", L"saveLinkAs", L"-", L"inspectElement"},
       {}},
      {"an image", {L"saveImageAs", L"copyImage", L"copyImageLocation"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.where);
    const auto args = web_view.context_menu(test.menu);
    EXPECT_EQ(args->shown(), test.shown);
    EXPECT_EQ(args->handled, test.shown.empty() ? TRUE : FALSE);
  }
}

// A runtime too old to hand the menu over shows none at all.
TEST_F(WebView2PageWindowTest, ShowsNoRightClickMenuOnARuntimeThatCannotFilterIt) {
  runtime_double_.set_context_menu_event(false);
  ASSERT_NO_FATAL_FAILURE(open_page());
  EXPECT_EQ(runtime_double_.web_view().settings().values().at("AreDefaultContextMenusEnabled"),
            FALSE);
}

// The windows this thread's windows activated, as the system is about to activate each: a window
// that was brought to the front was activated, whichever window of another process holds the
// foreground afterwards.
std::vector<HWND> activated_windows;

LRESULT CALLBACK note_activation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE)
    activated_windows.push_back(reinterpret_cast<HWND>(wparam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A second start while this one is still starting asks for the window before it shows: the
// request is kept, and the window comes to the front once it shows, though it would not take the
// focus by itself.
TEST_F(WebView2PageWindowTest, BringsTheWindowToTheFrontOnceItShowsWhenAskedBefore) {
  context_.window.takes_focus = false;
  HHOOK hook = SetWindowsHookExW(WH_CBT, note_activation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked before it shows" : "not asked");
    activated_windows.clear();
    window_.emplace(context_, bridge_, runtime_double_.environment_factory());
    ASSERT_TRUE(window_->open());
    if (asked)
      window_->bring_to_front();
    EXPECT_FALSE(IsWindowVisible(window_->window()));
    ASSERT_TRUE(pump_until([&] { return IsWindowVisible(window_->window()) != FALSE; }));
    EXPECT_EQ(std::ranges::count(activated_windows, window_->window()), asked ? 1 : 0);
    window_.reset();
  }
  UnhookWindowsHookEx(hook);
}

// Pop-ups of the web view (the form's stored entries) open where the window is.
TEST_F(WebView2PageWindowTest, TellsTheWebViewWhenTheWindowMoves) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  auto& controller = runtime_double_.controller();
  const int before = controller.position_notices;
  RECT frame{};
  GetWindowRect(window_->window(), &frame);
  SetWindowPos(window_->window(), nullptr, frame.left + 40, frame.top + 30, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(controller.position_notices, before);
}

// The window closes while a task runs; the window object is gone when the task answers. The
// answer is dropped, and the web view was closed with the window.
TEST_F(WebView2PageWindowTest, ClosingDuringATaskIsSafe) {
  ASSERT_NO_FATAL_FAILURE(open_page());
  auto& controller = runtime_double_.controller();
  send(R"({"id":9,"kind":"invoke","cmd":"wait","args":{}})");
  ASSERT_TRUE(pump_until([&] { return task_started_.load(); }));

  SendMessageW(window_->window(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window_->is_open());
  EXPECT_TRUE(window_->failure().empty());
  EXPECT_TRUE(controller.closed);
  window_.reset();

  const int posted = main_loop_.posted();
  released_ = true;
  ASSERT_TRUE(pump_until([&] { return main_loop_.posted() > posted && main_loop_.idle(); }));
  EXPECT_TRUE(controller.web_view().scripts_run.empty());
}

// Without a runtime to start, the window fails before it shows anything.
TEST_F(WebView2PageWindowTest, FailsWithoutShowingAnythingWhenTheRuntimeCannotStart) {
  {
    runtime_double_.creation_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    WebView2PageWindow refused(context_, bridge_, runtime_double_.environment_factory());
    const auto opened = refused.open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().starts_with("cannot start the WebView2 Runtime: "))
        << opened.error();
    EXPECT_FALSE(refused.is_open());
  }

  runtime_double_.creation_result = S_OK;
  runtime_double_.completion_result = E_FAIL;
  WebView2PageWindow failed(context_, bridge_, runtime_double_.environment_factory());
  ASSERT_TRUE(failed.open());
  ASSERT_TRUE(pump_until([&] { return !failed.is_open(); }));
  EXPECT_TRUE(failed.failure().starts_with("cannot start the WebView2 Runtime: "))
      << failed.failure();
  EXPECT_EQ(windows_created_, 0);
  EXPECT_EQ(launcher_window(), nullptr);
}

}  // namespace
}  // namespace launcher
