#include "shell/yes_no_question.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace launcher {

namespace {

struct PendingQuestion {
  YesNoAnswer answer;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingQuestion> pending(static_cast<PendingQuestion*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->answer(response == GTK_RESPONSE_YES);
}

// The launcher's window, so that the dialog stays above it: the first visible top-level window.
GtkWindow* launcher_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(window))) {
      found = window;
    }
  }
  g_list_free(windows);
  return found;
}

}  // namespace

void ask_yes_no(MainLoop& main_loop, std::string title, std::string text, YesNoAnswer answer) {
  // Posted work must be copyable, so the one-shot answer travels behind a shared_ptr.
  auto pending = std::make_shared<PendingQuestion>(PendingQuestion{std::move(answer)});
  main_loop.post([title = std::move(title), text = std::move(text), pending] {
    GtkWidget* dialog =
        gtk_message_dialog_new(launcher_window(), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response),
                     new PendingQuestion{std::move(pending->answer)});
    gtk_widget_show(dialog);
  });
}

}  // namespace launcher
