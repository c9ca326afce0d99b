/*
 * Decides whether an update check can run and, if so, gathers its settings and hands them over
 * together with the HTTP client, a dialog-based prompt, the installer and an exit callback. An
 * empty endpoint or a missing installer ends it before any check is started.
 */
#include "app/window/self_update.hpp"

#include "app/update_installer.hpp"
#include "launcher/build_config.hpp"
#include "platform/self_executable.hpp"
#include "shell/yes_no_question.hpp"
#include "update/update_check.hpp"

namespace launcher {

namespace {

// The update question as the window's yes/no dialog.
class WindowUpdatePrompt final : public UpdatePrompt {
 public:
  explicit WindowUpdatePrompt(MainLoop& main_loop) : main_loop_(main_loop) {}

  void ask(std::string title, std::string text,
           std::move_only_function<void(bool)> answer) override {
    ask_yes_no(main_loop_, std::move(title), std::move(text), std::move(answer));
  }

 private:
  // Not owned: the loop must outlive the prompt, which the check holds through a shared pointer.
  MainLoop& main_loop_;
};

}  // namespace

void start_self_update_check(const asio::any_io_executor& executor,
                             std::shared_ptr<HttpClient> http, MainLoop& main_loop,
                             const LauncherSettings& settings) {
  if (settings.update_endpoint.empty())
    return;
  // Without a way to install, there is nothing to offer.
  auto installer = make_update_installer();
  if (!installer)
    return;

  UpdateCheckSettings check{
      .endpoint = settings.update_endpoint,
      .public_key = settings.update_public_key,
      .product_name = std::string(build_config::kProductName),
      .current_version = std::string(build_config::kVersion),
      .target = std::string(update_target()),
      .max_package_bytes = settings.update_max_package_bytes,
  };
  // The check outlasts this call, so it is given its own settings and installer by move, and the
  // exit callback captures nothing.
  start_update_check(executor, std::move(check), std::move(http),
                     std::make_shared<WindowUpdatePrompt>(main_loop), std::move(*installer),
                     [] { end_process_now(0); });
}

}  // namespace launcher
