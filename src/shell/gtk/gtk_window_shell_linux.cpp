// The window shell on GTK 3 + WebKitGTK 4.1: one GtkWindow holding one WebKitWebView that fills
// it. The page is served from the program under the application's own origin
// (ornevaldis://localhost/), the page's messages arrive through the script message handler
// "ornevaldis", and answers and events go back by evaluating scripts in the page. When the web
// process ends the page is loaded afresh; a second end within a minute leaves a notice instead.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "shell/page_files.hpp"
#include "shell/web_process_restarts.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

namespace {

constexpr const char* kScheme = "ornevaldis";
constexpr const char* kStartUri = "ornevaldis://localhost/";
// Only documents of the application's own origin may reach the back end.
constexpr std::string_view kOrigin = "ornevaldis://localhost/";
constexpr const char* kMessageHandler = "ornevaldis";
// The colour of the notice's text on the page's background (the theme's light grey).
constexpr std::string_view kNoticeTextColour = "#e2e8f0";

// Styles `widget` alone with the CSS `rule`, above the theme.
void add_style(GtkWidget* widget, const std::string& rule) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::string css_colour(RgbColour colour) {
  return fmt::format("#{:02x}{:02x}{:02x}", colour.red, colour.green, colour.blue);
}

// The notice for a page that stopped, filling the window with the page's background.
GtkWidget* make_notice(RgbColour background) {
  GtkWidget* notice = gtk_label_new(std::string(kPageStoppedText).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(notice), TRUE);
  gtk_label_set_justify(GTK_LABEL(notice), GTK_JUSTIFY_CENTER);
  gtk_label_set_selectable(GTK_LABEL(notice), TRUE);
  gtk_widget_set_halign(notice, GTK_ALIGN_FILL);
  gtk_widget_set_valign(notice, GTK_ALIGN_FILL);
  add_style(notice, fmt::format("label {{ background-color: {}; color: {}; font-size: 16px; "
                                "padding: 48px; }}",
                                css_colour(background), kNoticeTextColour));
  gtk_widget_set_no_show_all(notice, TRUE);
  return notice;
}

// A short word for why the web process ended; a kill counts as a crash for WebKit.
const char* termination_word(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "out-of-memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated";
  }
  return "ended";
}

class GtkWindowShell final : public WindowShell {
 public:
  ~GtkWindowShell() override;

  [[nodiscard]] std::expected<void, std::string> run(const ShellContext& context,
                                                     const PageBridge& bridge) override;
  void evaluate(std::string script) override;
  void bring_to_front() override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  // Answers a request with the page file it names, or fails it when there is none.
  void answer(WebKitURISchemeRequest* request);
  // Whether a request waits, in a test build told to hold the page's scripts back, until the
  // file scripts_held_until_ exists (checked every 50 ms by release_held_scripts).
  bool holds_back(WebKitURISchemeRequest* request) const;
  static gboolean release_held_scripts(gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  // Shows the notice that the page stopped over the web view.
  void show_page_stopped();

  WebKitWebContext* make_web_context(const ShellContext& context);
  WebKitUserContentManager* make_content_manager(const ShellContext& context);
  GtkWidget* make_window(const WindowConfig& config);

  std::unique_ptr<PageFiles> files_;
  std::string scripts_held_until_;
  std::vector<WebKitURISchemeRequest*> held_scripts_;
  guint held_scripts_check_ = 0;
  ApplicationIdentity application_;
  const PageBridge* bridge_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  // Over the web view, shown once the page has stopped for good.
  GtkWidget* notice_ = nullptr;
  bool page_stopped_ = false;
  WebProcessRestarts restarts_;
  // Counts the documents shown; an answer meant for an earlier document is not delivered to a
  // later one, whose calls are numbered afresh.
  std::uint64_t document_ = 0;
};

GtkWindowShell::~GtkWindowShell() {
  if (held_scripts_check_ != 0)
    g_source_remove(held_scripts_check_);
  for (WebKitURISchemeRequest* request : held_scripts_) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the window has closed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
  }
  if (window_ != nullptr)
    gtk_widget_destroy(window_);
}

void GtkWindowShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  if (shell->holds_back(request)) {
    shell->held_scripts_.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    if (shell->held_scripts_check_ == 0)
      shell->held_scripts_check_ = g_timeout_add(50, release_held_scripts, shell);
    return;
  }
  shell->answer(request);
}

bool GtkWindowShell::holds_back(WebKitURISchemeRequest* request) const {
  if (scripts_held_until_.empty())
    return false;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr || !std::string_view(path).ends_with(".js"))
    return false;
  std::error_code error;
  return !std::filesystem::exists(path_from_utf8(scripts_held_until_), error);
}

gboolean GtkWindowShell::release_held_scripts(gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  std::error_code error;
  if (!std::filesystem::exists(path_from_utf8(shell->scripts_held_until_), error))
    return G_SOURCE_CONTINUE;
  shell->held_scripts_check_ = 0;
  for (WebKitURISchemeRequest* request : std::exchange(shell->held_scripts_, {})) {
    shell->answer(request);
    g_object_unref(request);
  }
  return G_SOURCE_REMOVE;
}

void GtkWindowShell::answer(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto served = files_->serve(request_path_of_uri(uri != nullptr ? uri : ""));
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page file for %s", uri);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(served->bytes.size());
  auto* bytes = new std::string(std::move(served->bytes));
  GBytes* data = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // The type is also sent as a header, so that the page's own fetches see it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

void GtkWindowShell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                       gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  // A document from elsewhere (after a navigation away from the page) gets no answer and no
  // command: commands start programs and touch the user's files.
  const char* shown = webkit_web_view_get_uri(shell->web_view_);
  if (shown == nullptr || !std::string_view(shown).starts_with(kOrigin)) {
    print_error_line("page message from another origin ignored");
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    print_error_line("page message that is not a JSON text ignored");
    return;
  }
  char* text = jsc_value_to_string(value);
  const std::string message(text);
  g_free(text);
  const auto document = shell->document_;
  shell->bridge_->handle(message, [shell, document](std::string script) {
    if (shell->document_ == document)
      shell->evaluate(std::move(script));
  });
}

void GtkWindowShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED)
    ++static_cast<GtkWindowShell*>(self)->document_;
}

void GtkWindowShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                           gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  auto* shell = static_cast<GtkWindowShell*>(self);
  webkit_application_info_set_name(info, shell->application_.name.c_str());
  guint64 parts[3] = {0, 0, 0};
  const std::string& version = shell->application_.version;
  const char* cursor = version.c_str();
  for (auto& part : parts) {
    char* end = nullptr;
    part = g_ascii_strtoull(cursor, &end, 10);
    cursor = *end == '.' ? end + 1 : end;
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

// WebDriver drives the launcher's own window: the session gets its web view, not a new one.
WebKitWebView* GtkWindowShell::on_automation_create_web_view(WebKitAutomationSession*,
                                                             gpointer self) {
  return static_cast<GtkWindowShell*>(self)->web_view_;
}

void GtkWindowShell::on_web_process_terminated(WebKitWebView*,
                                               WebKitWebProcessTerminationReason reason,
                                               gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  const auto decision =
      shell->restarts_.after_end(termination_word(reason), WebProcessRestarts::Clock::now());
  if (!decision.line.empty())
    print_line(decision.line);
  if (decision.step == WebProcessRestarts::Step::Reload) {
    // From the start, as the page is after a start: its state went with the process.
    webkit_web_view_load_uri(shell->web_view_, kStartUri);
  } else {
    shell->show_page_stopped();
  }
}

void GtkWindowShell::show_page_stopped() {
  // The web view stays (WebKit goes on using it after this signal) but gets nothing more: no
  // script, and no load that would start a new process.
  page_stopped_ = true;
  gtk_widget_show(notice_);
}

void GtkWindowShell::on_destroy(GtkWidget*, gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  shell->window_ = nullptr;
  shell->web_view_ = nullptr;
  shell->notice_ = nullptr;
  gtk_main_quit();
}

WebKitWebContext* GtkWindowShell::make_web_context(const ShellContext& context) {
  const std::string cache_dir = context.profile_dir + "/cache";
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", context.profile_dir.c_str(),
                                      "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  // The window shows one document for its whole life: the smallest cache model keeps no memory
  // cache for other pages and no back/forward page cache.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  if (context.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return web_context;
}

WebKitUserContentManager* GtkWindowShell::make_content_manager(const ShellContext& context) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(context.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so that no message can arrive unheard.
  g_signal_connect(manager, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager, kMessageHandler);
  return manager;
}

GtkWidget* GtkWindowShell::make_window(const WindowConfig& config) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, config.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.inner_width, config.inner_height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), config.takes_focus);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), config.takes_focus);
  // The page's background from the first frame on, in the place of the theme's light grey.
  add_style(window,
            fmt::format("window {{ background-color: {}; }}", css_colour(config.background)));
  if (config.icon_size > 0 &&
      config.icon_rgba.size() ==
          static_cast<std::size_t>(config.icon_size) * config.icon_size * 4) {
    GBytes* pixels = g_bytes_new_static(config.icon_rgba.data(), config.icon_rgba.size());
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, config.icon_size,
                                  config.icon_size, config.icon_size * 4);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
    g_bytes_unref(pixels);
  }
  return window;
}

std::expected<void, std::string> GtkWindowShell::run(const ShellContext& context,
                                                     const PageBridge& bridge) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open the display ") +
                           (display != nullptr ? display : "(DISPLAY is not set)"));
  }
  files_ = std::make_unique<PageFiles>(context.page_files);
  if (context.automation)
    scripts_held_until_ = context.scripts_held_until;
  application_ = context.application;
  bridge_ = &bridge;

  WebKitWebContext* web_context = make_web_context(context);
  WebKitUserContentManager* manager = make_content_manager(context);
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", manager,
      "is-controlled-by-automation", context.automation ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  g_object_unref(web_context);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  // Until the page paints, the web view shows the page's background rather than white.
  const RgbColour& colour = context.window.background;
  const GdkRGBA background{.red = colour.red / 255.0,
                           .green = colour.green / 255.0,
                           .blue = colour.blue / 255.0,
                           .alpha = 1.0};
  webkit_web_view_set_background_color(web_view_, &background);
  // The page is a still form with a few small animations, drawn the same by the CPU. Without
  // hardware acceleration the web process needs no GL context and no composited layers: at the
  // sign-in screen under Xvfb it takes about 65 MiB less.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web_view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Files dropped on the window are not handed to the page.
  gtk_drag_dest_unset(GTK_WIDGET(web_view_));

  window_ = make_window(context.window);
  GtkWidget* layers = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(layers), GTK_WIDGET(web_view_));
  notice_ = make_notice(context.window.background);
  gtk_overlay_add_overlay(GTK_OVERLAY(layers), notice_);
  gtk_container_add(GTK_CONTAINER(window_), layers);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(web_view_, kStartUri);
  gtk_widget_show_all(window_);
  if (context.window.takes_focus) {
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  }
  if (context.on_window_created)
    context.on_window_created();

  gtk_main();
  return {};
}

void GtkWindowShell::evaluate(std::string script) {
  if (web_view_ == nullptr || page_stopped_)
    return;
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWindowShell::bring_to_front() {
  if (window_ != nullptr)
    gtk_window_present(GTK_WINDOW(window_));
}

}  // namespace

std::unique_ptr<WindowShell> make_window_shell() {
  return std::make_unique<GtkWindowShell>();
}

}  // namespace launcher
