#include "shell/webview2/webview2_page_window.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "platform/wide_text.hpp"
#include "shell/context_menu_filter.hpp"

namespace launcher {

namespace {

constexpr wchar_t kWindowClass[] = L"OrnevaldisLauncherWindow";
constexpr wchar_t kStartUri[] = L"https://ornevaldis.localhost/";
constexpr wchar_t kPageFilter[] = L"https://ornevaldis.localhost/*";
// Only documents of the application's own origin may reach the back end.
constexpr std::string_view kOrigin = "https://ornevaldis.localhost/";

// The page posts its messages as WebKit's script message handler "ornevaldis" takes them; here
// they become web messages.
constexpr std::string_view kMessageAdapter = R"(if (window.chrome && window.chrome.webview) {
  const webview = window.chrome.webview;
  window.webkit = Object.freeze({ messageHandlers: Object.freeze({ ornevaldis: Object.freeze({
    postMessage: (text) => webview.postMessage(String(text)) }) }) });
})";

// The text shown in place of the page when it cannot be brought back.
constexpr COLORREF kStoppedTextColour = RGB(0xFF, 0xFF, 0xFF);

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

// The scripts that run in each new document before the page's own: the message adapter and the
// context's script (the page's configuration). Both in the top document only: a child frame, of
// whatever origin, gets neither the way to the back end nor the configuration.
std::wstring page_scripts(const ShellContext& context) {
  return wide_from_utf8("if (window.top === window) {\n" + std::string(kMessageAdapter) + "\n" +
                        context.init_script + "\n}");
}

COLORREF colour_ref(RgbColour colour) {
  return RGB(colour.red, colour.green, colour.blue);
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

// A short word for why a process of the web view ended, for the diagnostic line.
std::string process_end_reason(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                               ICoreWebView2ProcessFailedEventArgs* args) {
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
    return "unresponsive";
  ComRef<ICoreWebView2ProcessFailedEventArgs2> detailed;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
  if (FAILED(args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2,
                                  reinterpret_cast<void**>(detailed.put()))) ||
      FAILED(detailed->get_Reason(&reason))) {
    return "unexpected";
  }
  switch (reason) {
    case COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED:
    case COREWEBVIEW2_PROCESS_FAILED_REASON_ABNORMAL_EXIT:
      return "crashed";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED:
      return "killed";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE:
      return "unresponsive";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY:
      return "out of memory";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_LAUNCH_FAILED:
      return "failed to start";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_PROFILE_DELETED:
      return "profile deleted";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_NORMAL_EXIT:
      return "exited";
    case COREWEBVIEW2_PROCESS_FAILED_REASON_INTEGRITY_FAILURE:
      return "integrity failure";
    default:
      return "unexpected";
  }
}

// The editing items of the web view's menu, by their names (the English label in lower camel
// case).
constexpr std::wstring_view kEditItems[] = {
    L"cut",       L"copy", L"paste", L"pasteAndMatchStyle", L"pasteAsPlainText", L"delete",
    L"selectAll", L"undo", L"redo"};

MenuItemRole menu_item_role(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
  if (FAILED(item->get_Kind(&kind)))
    return MenuItemRole::Other;
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR)
    return MenuItemRole::Separator;
  if (kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND)
    return MenuItemRole::Other;  // submenus, check boxes, radio items
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name)) || name == nullptr)
    return MenuItemRole::Other;
  const std::wstring text(name);
  CoTaskMemFree(name);
  return std::ranges::find(kEditItems, std::wstring_view(text)) != std::end(kEditItems)
             ? MenuItemRole::Edit
             : MenuItemRole::Other;
}

// The web view's own menu offers Back, Reload, Print and Save as, which leave the page (signing
// the user out) or are no part of a program's window: only the editing items stay, and where none
// is left no menu shows.
HRESULT keep_editing_items(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  ComRef<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.put())) || FAILED(items->get_Count(&count)))
    return args->put_Handled(TRUE);
  std::vector<MenuItemRole> roles;
  for (UINT32 i = 0; i < count; ++i) {
    ComRef<ICoreWebView2ContextMenuItem> item;
    roles.push_back(SUCCEEDED(items->GetValueAtIndex(i, item.put())) ? menu_item_role(item.get())
                                                                     : MenuItemRole::Other);
  }
  const auto kept = menu_items_to_keep(roles);
  if (kept.empty())
    return args->put_Handled(TRUE);
  // From the end, so that the positions still to come stay where they were.
  for (UINT32 i = count; i-- > 0;) {
    if (std::ranges::find(kept, std::size_t{i}) == kept.end() &&
        FAILED(items->RemoveValueAtIndex(i)))
      return args->put_Handled(TRUE);
  }
  return S_OK;
}

}  // namespace

WebView2PageWindow::WebView2PageWindow(const ShellContext& context, const PageBridge& bridge,
                                       CreateWebViewEnvironment create_environment)
    : context_(context),
      bridge_(bridge),
      create_environment_(std::move(create_environment)),
      files_(context.page_files),
      self_(std::make_shared<WebView2PageWindow*>(this)),
      script_ran_(make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
          IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; })) {}

WebView2PageWindow::~WebView2PageWindow() {
  self_.reset();
  if (window_ != nullptr)
    DestroyWindow(window_);
  close_web_view();
  if (icon_ != nullptr)
    DestroyIcon(icon_);
  if (small_icon_ != nullptr)
    DestroyIcon(small_icon_);
  // The system deletes the class's background brush with it.
  if (class_registered_)
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
}

LRESULT CALLBACK WebView2PageWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                      LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<WebView2PageWindow*>(
        reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WebView2PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr)
    return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_window_message(window, message, wparam, lparam);
}

LRESULT WebView2PageWindow::handle_window_message(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_contents();
      return 0;
    // The web view places its pop-ups (the form's stored entries, a select's list) from where it
    // believes the window is.
    case WM_MOVE:
    case WM_MOVING:
      if (controller_)
        controller_->NotifyParentWindowPositionChanged();
      return message == WM_MOVING ? TRUE : 0;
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
    case WM_CTLCOLORSTATIC: {
      const auto context = reinterpret_cast<HDC>(wparam);
      SetTextColor(context, kStoppedTextColour);
      SetBkColor(context, colour_ref(context_.window.background));
      return static_cast<LRESULT>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    }
    case WM_DESTROY:
      close_web_view();
      window_ = nullptr;
      stopped_text_ = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

std::expected<void, std::string> WebView2PageWindow::make_window() {
  const WindowConfig& config = context_.window;
  // The window's own background is the page's, so that the window shows no other colour before
  // the web view and the page have painted.
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = CreateSolidBrush(colour_ref(config.background));
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) {
    const DWORD error = GetLastError();
    DeleteObject(window_class.hbrBackground);
    return std::unexpected(failure_text("cannot create the window", HRESULT_FROM_WIN32(error)));
  }
  class_registered_ = true;

  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
  if (!config.resizable)
    style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  // The inner size is in logical pixels: scaled to the screen's resolution.
  const UINT dpi = GetDpiForSystem();
  RECT frame{0, 0, MulDiv(config.inner_width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(config.inner_height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
  // The window procedure finds this object from WM_NCCREATE on, and sets window_ then.
  HWND window =
      CreateWindowExW(0, kWindowClass, wide_from_utf8(config.title).c_str(), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                      nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) {
    const DWORD error = GetLastError();
    window_ = nullptr;  // set at WM_NCCREATE, which may have come before the failure
    return std::unexpected(failure_text("cannot create the window", HRESULT_FROM_WIN32(error)));
  }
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
  return {};
}

void WebView2PageWindow::fit_contents() {
  if (window_ == nullptr)
    return;
  RECT bounds{};
  GetClientRect(window_, &bounds);
  if (controller_)
    controller_->put_Bounds(bounds);
  if (stopped_text_ != nullptr) {
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const int margin = width / 10;
    MoveWindow(stopped_text_, margin, height / 3, width - 2 * margin, height - height / 3, TRUE);
  }
}

void WebView2PageWindow::fail(std::string text) {
  // Once the user has the window, it stays: a web view that cannot be made again (after its
  // browser process ended) leaves the text in the window rather than ending the launcher in the
  // middle of a session.
  if (shown_ && window_ != nullptr) {
    print_line("The page cannot be shown again: " + text);
    show_stopped_text();
    return;
  }
  if (failure_.empty())
    failure_ = std::move(text);
  if (window_ != nullptr)
    DestroyWindow(window_);
}

void WebView2PageWindow::bring_to_front() {
  if (window_ == nullptr)
    return;
  if (!shown_) {
    front_requested_ = true;
    return;
  }
  front_requested_ = false;
  if (IsIconic(window_))
    ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

void WebView2PageWindow::close_web_view() {
  if (controller_)
    controller_->Close();
  web_view_.reset();
  controller_.reset();
  environment_.reset();
}

std::expected<void, std::string> WebView2PageWindow::open() {
  if (auto made = make_window(); !made)
    return made;
  if (const HRESULT result = ask_for_environment(); FAILED(result)) {
    DestroyWindow(window_);
    return std::unexpected(failure_text("cannot start the WebView2 Runtime", result));
  }
  return {};
}

HRESULT WebView2PageWindow::ask_for_environment() {
  auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [alive = alive()](HRESULT result, ICoreWebView2Environment* environment) {
        const auto self = alive.lock();
        return self ? (*self)->on_environment_created(result, environment) : S_OK;
      });
  return create_environment_(wide_from_utf8(context_.profile_dir), created.get());
}

HRESULT WebView2PageWindow::on_environment_created(HRESULT result,
                                                   ICoreWebView2Environment* environment) {
  if (window_ == nullptr)  // closed meanwhile
    return S_OK;
  if (FAILED(result) || environment == nullptr) {
    fail(failure_text("cannot start the WebView2 Runtime", result));
    return S_OK;
  }
  environment_ = ComRef<ICoreWebView2Environment>::share(environment);
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [alive = alive()](HRESULT result, ICoreWebView2Controller* controller) {
        const auto self = alive.lock();
        return self ? (*self)->on_controller_created(result, controller) : S_OK;
      });
  result = environment_->CreateCoreWebView2Controller(window_, created.get());
  if (FAILED(result))
    fail(failure_text("cannot create the web view", result));
  return S_OK;
}

HRESULT WebView2PageWindow::on_controller_created(HRESULT result,
                                                  ICoreWebView2Controller* controller) {
  if (window_ == nullptr) {  // closed meanwhile: the new web view goes at once
    if (controller != nullptr)
      controller->Close();
    return S_OK;
  }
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

HRESULT WebView2PageWindow::configure_web_view() {
  ComRef<ICoreWebView2Settings> settings;
  const HRESULT result = web_view_->get_Settings(settings.put());
  if (FAILED(result))
    return result;
  // The page talks to the back end through web messages only; no host objects, no developer
  // tools outside test builds.
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_AreDevToolsEnabled(context_.automation ? TRUE : FALSE);
  // A program's window, not a browser: no status bar showing addresses, no zoom (Ctrl and the
  // wheel, pinching), and none of the browser's keys (F5 and Ctrl+R would reload the page and sign
  // the user out in the middle of a download; Alt+Left goes back, Ctrl+P prints, Ctrl+F finds).
  // The right-click menu keeps its editing items only (ContextMenuRequested); a runtime too old
  // to say which they are shows no menu.
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  ComRef<ICoreWebView2_11> web_view11;
  const bool menu_filtered = SUCCEEDED(
      web_view_->QueryInterface(IID_ICoreWebView2_11, reinterpret_cast<void**>(web_view11.put())));
  settings->put_AreDefaultContextMenusEnabled(menu_filtered ? TRUE : FALSE);
  ComRef<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(settings3.put()))))
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);

  // Until the page paints, the web view shows the page's background rather than white.
  ComRef<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2,
                                            reinterpret_cast<void**>(controller2.put())))) {
    const RgbColour background = context_.window.background;
    controller2->put_DefaultBackgroundColor(
        {.A = 0xFF, .R = background.red, .G = background.green, .B = background.blue});
  }

  // Files dropped on the window are not handed to the page.
  ComRef<ICoreWebView2Controller4> controller4;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4,
                                            reinterpret_cast<void**>(controller4.put()))))
    controller4->put_AllowExternalDrop(FALSE);
  return listen_to_web_view();
}

HRESULT WebView2PageWindow::listen_to_web_view() {
  EventRegistrationToken token{};
  HRESULT result =
      web_view_->AddWebResourceRequestedFilter(kPageFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result))
    return result;
  auto requested = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [alive = alive()](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        const auto self = alive.lock();
        return self ? (*self)->on_web_resource_requested(args) : S_OK;
      });
  result = web_view_->add_WebResourceRequested(requested.get(), &token);
  if (FAILED(result))
    return result;

  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [alive = alive()](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        const auto self = alive.lock();
        return self ? (*self)->on_web_message(args) : S_OK;
      });
  result = web_view_->add_WebMessageReceived(message.get(), &token);
  if (FAILED(result))
    return result;

  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [alive = alive()](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        const auto self = alive.lock();
        return self ? (*self)->on_navigation_starting(args) : S_OK;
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
      [alive = alive()](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        if (const auto self = alive.lock())
          ++(*self)->document_;
        return S_OK;
      });
  result = web_view_->add_ContentLoading(loading.get(), &token);
  if (FAILED(result))
    return result;

  ComRef<ICoreWebView2_11> web_view11;
  if (SUCCEEDED(web_view_->QueryInterface(IID_ICoreWebView2_11,
                                          reinterpret_cast<void**>(web_view11.put())))) {
    auto menu = make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
        IID_ICoreWebView2ContextMenuRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          return keep_editing_items(args);
        });
    result = web_view11->add_ContextMenuRequested(menu.get(), &token);
    if (FAILED(result))
      return result;
  }

  auto failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      IID_ICoreWebView2ProcessFailedEventHandler,
      [alive = alive()](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        const auto self = alive.lock();
        return self ? (*self)->on_process_failed(args) : S_OK;
      });
  return web_view_->add_ProcessFailed(failed.get(), &token);
}

// The page is loaded only once its scripts are in place, so that its first document already has
// them.
HRESULT WebView2PageWindow::add_page_scripts_then_start() {
  auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [alive = alive()](HRESULT result, LPCWSTR) {
        const auto self = alive.lock();
        if (!self || (*self)->window_ == nullptr || !(*self)->web_view_)
          return S_OK;
        if (FAILED(result))
          (*self)->fail(failure_text("cannot prepare the page", result));
        else
          (*self)->start();
        return S_OK;
      });
  return web_view_->AddScriptToExecuteOnDocumentCreated(page_scripts(context_).c_str(),
                                                        added.get());
}

void WebView2PageWindow::start() {
  fit_contents();
  controller_->put_IsVisible(TRUE);
  load_start_page();
  if (window_ == nullptr || shown_)
    return;
  shown_ = true;
  ShowWindow(window_, context_.window.takes_focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
  if (context_.window.takes_focus) {
    SetForegroundWindow(window_);
    if (controller_)
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  if (front_requested_)
    bring_to_front();
  if (context_.on_window_created)
    context_.on_window_created();
}

// The page from its start, which shows the sign-in screen.
void WebView2PageWindow::load_start_page() {
  // Answers still on their way belong to the document being left.
  ++document_;
  const HRESULT result = web_view_->Navigate(kStartUri);
  if (FAILED(result))
    fail(failure_text("cannot load the page", result));
}

HRESULT WebView2PageWindow::on_web_resource_requested(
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
  // Only the application's own origin is answered from here; anything else is left as it was.
  if (!address.starts_with(kOrigin))
    return S_OK;
  ComRef<ICoreWebView2WebResourceResponse> response;
  auto served = files_.serve(request_path_of_uri(address));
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

HRESULT WebView2PageWindow::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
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
  // Handled once this event handler has returned: a command may start the browser or open a
  // dialog, which run message loops of their own, and WebView2 does not take those inside its
  // handlers.
  page_messages_.post([alive = alive(), message = take_text(text), document = document_] {
    if (const auto self = alive.lock())
      (*self)->handle_page_message(message, document);
  });
  return S_OK;
}

void WebView2PageWindow::handle_page_message(const std::string& message, std::uint64_t document) {
  if (document != document_) {
    print_error_line("page message of an earlier page ignored");
    return;
  }
  bridge_.handle(message, [alive = alive(), document](const std::string& script) {
    const auto self = alive.lock();
    if (self && (*self)->document_ == document)
      (*self)->evaluate(script);
  });
}

// The window shows the application's own page only; any other address is not loaded.
HRESULT WebView2PageWindow::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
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

HRESULT WebView2PageWindow::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind)))
    return S_OK;
  // The page lives in the browser process and the main frame's renderer; WebView2 replaces the
  // others (a frame's, the GPU's, a utility's) itself and the page goes on.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
      kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
      kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    return S_OK;
  }
  // Acted on once the handler has returned, as the web view is closed or navigated then.
  page_messages_.post([alive = alive(), kind, reason = process_end_reason(kind, args)] {
    if (const auto self = alive.lock())
      (*self)->after_process_end(kind, reason);
  });
  return S_OK;
}

void WebView2PageWindow::after_process_end(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                           const std::string& reason) {
  if (window_ == nullptr)
    return;
  // A renderer that stops answering is waited for (it comes back when the PC catches up); only
  // one that exited, or a stall past the policy's limit, loads the page again.
  const auto now = WebProcessRestarts::Clock::now();
  const auto decision = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
                            ? restarts_.after_unresponsive(now)
                            : restarts_.after_end(reason, now);
  if (!decision.line.empty())
    print_line(decision.line);
  if (decision.step == WebProcessRestarts::Step::Wait)
    return;
  if (decision.step == WebProcessRestarts::Step::Stop) {
    show_stopped_text();
    return;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The web view has closed with its browser process: a new environment and web view, set up
    // as at the start.
    close_web_view();
    if (const HRESULT result = ask_for_environment(); FAILED(result)) {
      print_line(failure_text("cannot start the WebView2 Runtime again", result));
      show_stopped_text();
    }
    return;
  }
  if (web_view_)
    load_start_page();
}

// The web view goes; the window shows the text on the page's background until it is closed.
void WebView2PageWindow::show_stopped_text() {
  close_web_view();
  if (stopped_text_ == nullptr) {
    stopped_text_ = CreateWindowExW(0, L"STATIC", wide_from_utf8(kPageStoppedText).c_str(),
                                    WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0, 0, 0, window_, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    if (stopped_text_ != nullptr)
      SendMessageW(stopped_text_, WM_SETFONT,
                   reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  }
  fit_contents();
  if (!shown_) {
    shown_ = true;
    ShowWindow(window_, SW_SHOWNORMAL);
    if (front_requested_)
      bring_to_front();
  }
}

void WebView2PageWindow::evaluate(const std::string& script) {
  if (!web_view_)
    return;
  web_view_->ExecuteScript(wide_from_utf8(script).c_str(), script_ran_.get());
}

}  // namespace launcher
