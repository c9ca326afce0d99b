// The window shell on Windows: one Win32 window holding one WebView2 controller that fills it.
// The page is served from the program under the application's own origin
// (https://ornevaldis.localhost/, answered by WebResourceRequested, never by the network), the
// page's messages arrive as web messages, and answers and events go back by running scripts in
// the page. WebView2Loader.dll (beside the executable) finds the installed WebView2 Runtime.

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <shlwapi.h>

#include <WebView2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "platform/wide_text.hpp"
#include "shell/page_files.hpp"
#include "shell/webview2/com_handler.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

namespace {

constexpr wchar_t kWindowClass[] = L"OrnevaldisLauncherWindow";
constexpr wchar_t kStartUri[] = L"https://ornevaldis.localhost/";
constexpr wchar_t kPageFilter[] = L"https://ornevaldis.localhost/*";
// Only documents of the application's own origin may reach the back end.
constexpr std::string_view kOrigin = "https://ornevaldis.localhost/";

// The page posts its messages as WebKit's script message handler "ornevaldis" takes them; here
// they become web messages. Top document only, as the messages' origin is checked against it.
constexpr std::string_view kMessageAdapter = R"(if (window.top === window && window.chrome
    && window.chrome.webview) {
  const webview = window.chrome.webview;
  window.webkit = Object.freeze({ messageHandlers: Object.freeze({ ornevaldis: Object.freeze({
    postMessage: (text) => webview.postMessage(String(text)) }) }) });
})";

constexpr std::string_view kRuntimeDownload =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// A text WebView2 hands over (allocated with CoTaskMemAlloc) as UTF-8, freed.
std::string take_text(LPWSTR text) {
  if (text == nullptr)
    return {};
  std::string utf8 = utf8_from_wide(text);
  CoTaskMemFree(text);
  return utf8;
}

std::string failure_text(std::string_view what, HRESULT result) {
  return std::string(what) + ": " + system_error_text(static_cast<unsigned long>(result));
}

// The version of the WebView2 Runtime the loader finds, or why there is none.
std::expected<std::string, std::string> installed_runtime() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  std::string text = take_text(version);
  if (FAILED(result) || text.empty()) {
    return std::unexpected(
        "the Microsoft Edge WebView2 Runtime is not installed; install it from " +
        std::string(kRuntimeDownload));
  }
  return text;
}

// The window icon from 8-bit RGBA rows: a 32-bit top-down colour bitmap whose alpha is the
// transparency, and an all-opaque mask that such an icon ignores.
HICON make_icon(const WindowConfig& config) {
  const int size = config.icon_size;
  if (size <= 0 || config.icon_rgba.size() != static_cast<std::size_t>(size) * size * 4)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr)
    return nullptr;
  auto* pixels = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < config.icon_rgba.size(); i += 4) {
    pixels[i] = config.icon_rgba[i + 2];
    pixels[i + 1] = config.icon_rgba[i + 1];
    pixels[i + 2] = config.icon_rgba[i];
    pixels[i + 3] = config.icon_rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = mask, .hbmColor = colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return icon;
}

class WebView2WindowShell final : public WindowShell {
 public:
  ~WebView2WindowShell() override;

  std::expected<void, std::string> run(const ShellContext& context,
                                       const PageBridge& bridge) override;
  void evaluate(std::string script) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND make_window(const WindowConfig& config);
  HRESULT on_environment_created(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller_created(HRESULT result, ICoreWebView2Controller* controller);
  HRESULT configure_web_view();
  HRESULT add_page_scripts_then_start();
  void start();
  HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  // Ends the run with `text` as its failure: the window closes and the message loop ends.
  void fail(std::string text);
  void fit_web_view();

  const ShellContext* context_ = nullptr;
  std::unique_ptr<PageFiles> files_;
  const PageBridge* bridge_ = nullptr;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HICON small_icon_ = nullptr;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> web_view_;
  // The completion of every script handed to the page: the page answers nothing back.
  ComRef<ICoreWebView2ExecuteScriptCompletedHandler> script_ran_ =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  std::string failure_;
  // Counts the documents shown; an answer meant for an earlier document is not delivered to a
  // later one, whose calls are numbered afresh.
  std::uint64_t document_ = 0;
};

WebView2WindowShell::~WebView2WindowShell() {
  if (window_ != nullptr)
    DestroyWindow(window_);
  if (icon_ != nullptr)
    DestroyIcon(icon_);
  if (small_icon_ != nullptr)
    DestroyIcon(small_icon_);
}

LRESULT CALLBACK WebView2WindowShell::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* shell = static_cast<WebView2WindowShell*>(
        reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    shell->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
  }
  auto* shell = reinterpret_cast<WebView2WindowShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell == nullptr)
    return DefWindowProcW(window, message, wparam, lparam);
  return shell->handle_window_message(window, message, wparam, lparam);
}

LRESULT WebView2WindowShell::handle_window_message(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_web_view();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a screen of another resolution: the size the system suggests keeps it the same.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (controller_)
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_DESTROY:
      if (controller_)
        controller_->Close();
      web_view_.reset();
      controller_.reset();
      window_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND WebView2WindowShell::make_window(const WindowConfig& config) {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered)
    return nullptr;

  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!config.resizable)
    style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // The inner size is in logical pixels: scaled to the screen's resolution.
  const UINT dpi = GetDpiForSystem();
  RECT frame{0, 0, MulDiv(config.inner_width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(config.inner_height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  // The window procedure finds the shell from WM_NCCREATE on, and sets window_ then.
  HWND window =
      CreateWindowExW(0, kWindowClass, wide_from_utf8(config.title).c_str(), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                      nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr)
    return nullptr;
  icon_ = make_icon(config);
  if (icon_ != nullptr)
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  // The title bar's icon from the executable's icon resource (1), at the small size of the screen's
  // resolution, rather than the 48 px picture scaled down.
  small_icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                              IMAGE_ICON, GetSystemMetricsForDpi(SM_CXSMICON, dpi),
                                              GetSystemMetricsForDpi(SM_CYSMICON, dpi), 0));
  if (small_icon_ != nullptr || icon_ != nullptr) {
    SendMessageW(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(small_icon_ != nullptr ? small_icon_ : icon_));
  }
  return window;
}

void WebView2WindowShell::fit_web_view() {
  if (!controller_ || window_ == nullptr)
    return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2WindowShell::fail(std::string text) {
  if (failure_.empty())
    failure_ = std::move(text);
  if (window_ != nullptr)
    DestroyWindow(window_);
  else
    PostQuitMessage(1);
}

HRESULT WebView2WindowShell::on_environment_created(HRESULT result,
                                                    ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail(failure_text("cannot start the WebView2 Runtime", result));
    return S_OK;
  }
  environment_ = ComRef<ICoreWebView2Environment>::share(environment);
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT result, ICoreWebView2Controller* controller) {
        return on_controller_created(result, controller);
      });
  result = environment_->CreateCoreWebView2Controller(window_, created.get());
  if (FAILED(result))
    fail(failure_text("cannot create the web view", result));
  return S_OK;
}

HRESULT WebView2WindowShell::on_controller_created(HRESULT result,
                                                   ICoreWebView2Controller* controller) {
  if (window_ == nullptr)  // closed meanwhile
    return S_OK;
  if (FAILED(result) || controller == nullptr) {
    fail(failure_text("cannot create the web view", result));
    return S_OK;
  }
  controller_ = ComRef<ICoreWebView2Controller>::share(controller);
  result = controller_->get_CoreWebView2(web_view_.put());
  if (SUCCEEDED(result))
    result = configure_web_view();
  if (SUCCEEDED(result))
    result = add_page_scripts_then_start();
  if (FAILED(result))
    fail(failure_text("cannot set up the web view", result));
  return S_OK;
}

HRESULT WebView2WindowShell::configure_web_view() {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT result = web_view_->get_Settings(settings.put());
  if (FAILED(result))
    return result;
  // The page talks to the back end through web messages only; no host objects, no developer
  // tools outside test builds, no status bar showing addresses.
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_AreDevToolsEnabled(context_->automation ? TRUE : FALSE);
  settings->put_IsStatusBarEnabled(FALSE);

  // Files dropped on the window are not handed to the page.
  ComRef<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4,
                                            reinterpret_cast<void**>(controller4.put()))))
    controller4->put_AllowExternalDrop(FALSE);

  EventRegistrationToken token{};
  result =
      web_view_->AddWebResourceRequestedFilter(kPageFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result))
    return result;
  auto requested = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return on_web_resource_requested(args);
      });
  result = web_view_->add_WebResourceRequested(requested.get(), &token);
  if (FAILED(result))
    return result;

  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_web_message(args);
      });
  result = web_view_->add_WebMessageReceived(message.get(), &token);
  if (FAILED(result))
    return result;

  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args);
      });
  result = web_view_->add_NavigationStarting(navigation.get(), &token);
  if (FAILED(result))
    return result;

  // window.open and links with a target open nothing: the window shows one page.
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return args->put_Handled(TRUE);
      });
  result = web_view_->add_NewWindowRequested(new_window.get(), &token);
  if (FAILED(result))
    return result;

  auto loading = make_handler<ICoreWebView2ContentLoadingEventHandler>(
      IID_ICoreWebView2ContentLoadingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        ++document_;
        return S_OK;
      });
  return web_view_->add_ContentLoading(loading.get(), &token);
}

// The scripts that run before any of the page's own, then the page: it is loaded only once both
// are in place, so that its first document already has them.
HRESULT WebView2WindowShell::add_page_scripts_then_start() {
  const std::wstring scripts =
      wide_from_utf8(std::string(kMessageAdapter) + "\n" + context_->init_script);
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [this](HRESULT result, LPCWSTR) {
        if (window_ == nullptr)
          return S_OK;
        if (FAILED(result))
          fail(failure_text("cannot prepare the page", result));
        else
          start();
        return S_OK;
      });
  return web_view_->AddScriptToExecuteOnDocumentCreated(scripts.c_str(), added.get());
}

void WebView2WindowShell::start() {
  fit_web_view();
  controller_->put_IsVisible(TRUE);
  const HRESULT result = web_view_->Navigate(kStartUri);
  if (FAILED(result)) {
    fail(failure_text("cannot load the page", result));
    return;
  }
  ShowWindow(window_, context_->window.takes_focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
  if (context_->window.takes_focus) {
    SetForegroundWindow(window_);
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  if (context_->on_window_created)
    context_->on_window_created();
}

HRESULT WebView2WindowShell::on_web_resource_requested(
    ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(request.put());
  if (FAILED(result))
    return result;
  LPWSTR uri = nullptr;
  result = request->get_Uri(&uri);
  if (FAILED(result))
    return result;
  const std::string address = take_text(uri);
  ComRef<ICoreWebView2WebResourceResponse> response;
  auto served =
      address.starts_with(kOrigin) ? files_->serve(request_path_of_uri(address)) : std::nullopt;
  if (!served) {
    result =
        environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", response.put());
  } else {
    // The stream holds its own copy of the bytes.
    auto content = ComRef<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(served->bytes.data()),
                          static_cast<UINT>(served->bytes.size())));
    if (!content)
      return E_OUTOFMEMORY;
    const std::wstring headers = wide_from_utf8("Content-Type: " + served->content_type);
    result = environment_->CreateWebResourceResponse(content.get(), 200, L"OK", headers.c_str(),
                                                     response.put());
  }
  if (FAILED(result))
    return result;
  return args->put_Response(response.get());
}

HRESULT WebView2WindowShell::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // A document from elsewhere (after a navigation away from the page) gets no answer and no
  // command: commands start programs and touch the user's files.
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source)) || !take_text(source).starts_with(kOrigin)) {
    print_error_line("page message from another origin ignored");
    return S_OK;
  }
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) {
    print_error_line("page message that is not a JSON text ignored");
    return S_OK;
  }
  const std::string message = take_text(text);
  const auto document = document_;
  bridge_->handle(message, [this, document](std::string script) {
    if (document_ == document)
      evaluate(std::move(script));
  });
  return S_OK;
}

// The window shows the application's own page only; any other address is not loaded.
HRESULT WebView2WindowShell::on_navigation_starting(
    ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  const HRESULT result = args->get_Uri(&uri);
  if (FAILED(result))
    return result;
  const std::string address = take_text(uri);
  if (!address.starts_with(kOrigin)) {
    print_error_line("navigation away from the page refused: " + address);
    return args->put_Cancel(TRUE);
  }
  return S_OK;
}

std::expected<void, std::string> WebView2WindowShell::run(const ShellContext& context,
                                                          const PageBridge& bridge) {
  // WebView2 calls back on the thread that created it, which must be a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com))
    return std::unexpected(failure_text("cannot start COM", com));
  struct ComScope {
    ~ComScope() { CoUninitialize(); }
  } com_scope;

  if (auto runtime = installed_runtime(); !runtime)
    return std::unexpected(runtime.error());
  context_ = &context;
  files_ = std::make_unique<PageFiles>(context.page_files);
  bridge_ = &bridge;

  // Shown once the web view is ready, so that a failure until then has shown nothing.
  window_ = make_window(context.window);
  if (window_ == nullptr)
    return std::unexpected(
        failure_text("cannot create the window", HRESULT_FROM_WIN32(GetLastError())));

  auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        return on_environment_created(result, environment);
      });
  const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, wide_from_utf8(context.profile_dir).c_str(), nullptr, created.get());
  if (FAILED(result))
    fail(failure_text("cannot start the WebView2 Runtime", result));

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  web_view_.reset();
  controller_.reset();
  environment_.reset();
  if (!failure_.empty())
    return std::unexpected(failure_);
  return {};
}

void WebView2WindowShell::evaluate(std::string script) {
  if (!web_view_)
    return;
  web_view_->ExecuteScript(wide_from_utf8(script).c_str(), script_ran_.get());
}

}  // namespace

std::unique_ptr<WindowShell> make_window_shell() {
  return std::make_unique<WebView2WindowShell>();
}

}  // namespace launcher
