// ornevaldis-launcher: the windowed launcher. Start-up on the main thread, in order: the claim of
// being the user's one running launcher (a later start brings the running one's window to the
// front and ends with status 0), the runtime prerequisites, the shared services, the command
// table, then the window shell, whose event loop runs until the window is closed (exit status 0).
// When the shell cannot start (no display, for example) a fatal line goes to standard error and
// the status is 1; when it is for want of the web engine runtime, a message box tells the user
// what to install first.
//
// The launcher reads no argument of its own. Test builds (LAUNCHER_AUTOMATION) accept
// --automation, which WebKitWebDriver passes, to let WebDriver drive the web view, and then
// ORNEVALDIS_TEST_HOLD_SCRIPTS_UNTIL (a file), which holds the page's scripts back until it exists.

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/closing.hpp"
#include "app/command_registry.hpp"
#include "app/launcher_settings.hpp"
#include "app/services.hpp"
#include "app/window/missing_runtime_notice.hpp"
#include "app/window/page_config.hpp"
#include "app/window/self_update.hpp"
#include "app/window/single_launcher.hpp"
#include "bridge/command_table.hpp"
#include "core/console.hpp"
#include "launcher/build_config.hpp"
#include "platform/install_paths.hpp"
#include "platform/local_clock.hpp"
#include "prerequisites/prerequisites_step.hpp"
#include "runtime/closable_main_loop.hpp"
#include "runtime/task_runtime.hpp"
#include "shell/app_icon.hpp"
#include "shell/open_in_browser.hpp"
#include "shell/page_bridge.hpp"
#include "shell/page_event_sink.hpp"
#include "shell/page_files.hpp"
#include "shell/page_http.hpp"
#include "shell/window_shell.hpp"

namespace launcher {
namespace {

bool automation_requested(int argc, char** argv) {
  if constexpr (!build_config::kAutomation)
    return false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0)
      return true;
  }
  return false;
}

ShellContext shell_context(const LauncherSettings& settings, std::string profile_dir,
                           bool automation) {
  ShellContext context;
  context.application = {.name = std::string(build_config::kProductName),
                         .version = std::string(build_config::kVersion)};
  context.window.label = "main";
  context.window.title = std::string(build_config::kWindowTitle);
  context.window.icon_rgba = kAppIconRgba;
  context.window.icon_size = kAppIconSize;
  // The page's own background, so that nothing lighter shows before the page paints.
  context.window.background = kPageBackground;
  context.page_files = embedded_page_files();
  context.init_script = page_config_script(settings);
  // A fixed per-user folder, so that what the page stores survives restarts.
  context.profile_dir = std::move(profile_dir);
  context.automation = automation;
  if constexpr (build_config::kAutomation) {
    if (const char* file = std::getenv("ORNEVALDIS_TEST_HOLD_SCRIPTS_UNTIL"); file != nullptr)
      context.scripts_held_until = file;
  }
  return context;
}

int run(int argc, char** argv) {
  settle_local_time_zone();
  const bool automation = automation_requested(argc, argv);
  auto settings = LauncherSettings::from_build();

  auto toolkit_loop = make_window_main_loop();
  // Answers and events reach the page through it; it is closed with the window, so that what the
  // tasks still send then is dropped rather than handed to a window or a page that has gone.
  ClosableMainLoop main_loop(*toolkit_loop);
  auto window_shell = make_window_shell();

  // One launcher per user, claimed before anything is installed or shown.
  auto start = start_single_launcher([&main_loop, shell = window_shell.get()] {
    main_loop.post([shell] { shell->bring_to_front(); });
  });
  if (!start) {
    print_error_line("fatal: " + start.error());
    return 1;
  }
  if (start->handed_over)
    return 0;

  // Runtime prerequisites: before anything else exists; start-up goes on whatever happens.
  run_prerequisites_step(settings.required_files_dir, settings.tools_share_uri);

  PageEventSink events(main_loop);
  auto services = make_services(settings, events);
  if (!services) {
    print_error_line("fatal: " + services.error());
    return 1;
  }
  TaskRuntime runtime;
  CommandTable commands(build_command_table(**services), runtime.executor(), main_loop);

  PageHttp page_http(*(*services)->http, settings.server_url, runtime.executor(), main_loop);
  PageBridge bridge(commands, &page_http, open_in_default_browser);

  auto profile_dir = web_view_profile_dir();
  if (!profile_dir) {
    print_error_line("fatal: " + profile_dir.error());
    return 1;
  }
  events.attach(window_shell.get());
  auto context = shell_context(settings, std::move(*profile_dir), automation);
  // The self-update check starts in the background once the window exists.
  context.on_window_created = [&] {
    start_self_update_check(runtime.executor(), (*services)->http, main_loop, settings);
  };
  const auto ran = window_shell->run(context, bridge);
  events.attach(nullptr);
  if (!ran) {
    print_error_line("fatal: " + ran.error());
    tell_if_window_runtime_missing();
  }

  // The window has closed: a new start may become the launcher while this one ends.
  start->claim.reset();
  // The tasks still running (a download, a sign-in) use the command table, the services and the
  // main loop: they are ended and joined before any of those goes. A download ends as cancelled
  // and removes its folders.
  main_loop.close();
  end_waits_for_close(**services);
  const int status = ran ? 0 : 1;
  finish_tasks_or_end_process(runtime, status);
  return status;
}

}  // namespace
}  // namespace launcher

int main(int argc, char** argv) {
  return launcher::run(argc, argv);
}
