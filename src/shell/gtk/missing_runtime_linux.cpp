#include <gtk/gtk.h>

#include "core/console.hpp"
#include "shell/missing_runtime.hpp"
#include "shell/open_in_browser.hpp"

namespace launcher {

// WebKitGTK is linked into the program: had it been missing, the program would not have started.
std::expected<void, MissingRuntime> find_window_runtime() {
  return {};
}

void show_missing_runtime_notice(const MissingRuntime& missing) {
  if (!gtk_init_check(nullptr, nullptr))
    return;  // no display to show it on
  const RuntimeNotice notice = missing_runtime_notice(missing);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_YES_NO, "%s", notice.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), notice.title.c_str());
  const gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (answer != GTK_RESPONSE_YES)
    return;
  if (auto opened = open_in_default_browser(missing.download_page); !opened)
    print_error_line(opened.error());
}

}  // namespace launcher
