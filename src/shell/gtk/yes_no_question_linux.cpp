#include "shell/yes_no_question.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace launcher {

namespace {

constexpr const char* kQuestionKey = "launcher-question";

// The one answer of a question. One that goes without being given (the dialog destroyed with the
// window, or never shown because the window closed first) counts as "no", so that whoever waits
// for it is never left waiting.
class PendingQuestion {
 public:
  explicit PendingQuestion(YesNoAnswer answer) : answer_(std::move(answer)) {}
  PendingQuestion(const PendingQuestion&) = delete;
  PendingQuestion& operator=(const PendingQuestion&) = delete;
  ~PendingQuestion() { give(false); }

  void give(bool yes) {
    if (!answer_)
      return;
    auto answer = std::exchange(answer_, nullptr);
    answer(yes);
  }

 private:
  YesNoAnswer answer_;
};

PendingQuestion* question_of(gpointer dialog) {
  return static_cast<PendingQuestion*>(g_object_get_data(G_OBJECT(dialog), kQuestionKey));
}

void on_response(GtkDialog* dialog, gint response, gpointer) {
  question_of(dialog)->give(response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Destroyed unanswered, with the launcher's window.
void on_destroy(GtkWidget* dialog, gpointer) {
  question_of(dialog)->give(false);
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
  auto pending = std::make_shared<std::unique_ptr<PendingQuestion>>(
      std::make_unique<PendingQuestion>(std::move(answer)));
  main_loop.post([title = std::move(title), text = std::move(text), pending] {
    GtkWindow* parent = launcher_window();
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_YES_NO, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Closing the launcher's window takes the question with it.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // The dialog owns the answer from now on; it is given "no" when the dialog goes unanswered.
    g_object_set_data_full(
        G_OBJECT(dialog), kQuestionKey, pending->release(),
        [](gpointer question) { delete static_cast<PendingQuestion*>(question); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), nullptr);
    gtk_widget_show(dialog);
  });
}

}  // namespace launcher
