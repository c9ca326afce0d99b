/*
 * Drives the yes/no question through real GTK widgets, so it needs a display. Each test shows a
 * top-level window, asks through a main loop, and turns GLib's default context by hand until the
 * dialog or the answer appears. The dialog is found by searching GTK's top-level windows, since
 * asking hands back no widget. Answers land in locals captured by reference, which must outlive
 * the iterations that deliver them.
 */
#include "shell/yes_no_question.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "runtime/closable_main_loop.hpp"
#include "shell/gtk/glib_main_loop.hpp"

namespace launcher {
namespace {

// The update dialog that is showing, if any.
GtkMessageDialog* shown_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    // A hidden dialog does not count; with several visible, the last in the list wins.
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  // Frees the list cells only; the widgets still belong to GTK.
  g_list_free(windows);
  return found;
}

template <typename Done>
bool iterate_until(Done done) {
  // FALSE keeps an idle iteration from blocking, so the limit counts turns, not time, and a
  // missing event ends in a false result rather than a hang.
  for (int i = 0; i < 100000 && !done(); ++i)
    g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(YesNoQuestion, ShowsTheQuestionOverTheWindowAndReportsTheAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  GlibMainLoop main_loop;

  // GTK sends GTK_RESPONSE_DELETE_EVENT when the dialog is closed without choosing a button; that
  // must count as "no".
  struct Case {
    gint response;
    bool answer;
  };
  for (const auto [response, expected] :
       {Case{GTK_RESPONSE_YES, true}, Case{GTK_RESPONSE_NO, false},
        Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
    std::optional<bool> answer;
    int answers = 0;
    ask_yes_no(main_loop, "A new version of x is available! ", "x 2.0.0 is now available\n\nNotes",
               [&](bool yes) {
                 answer = yes;
                 ++answers;
               });
    ASSERT_TRUE(iterate_until([] { return shown_dialog() != nullptr; }));
    GtkMessageDialog* dialog = shown_dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "A new version of x is available! ");
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_STREQ(text, "x 2.0.0 is now available\n\nNotes");
    // g_object_get hands out a newly allocated copy of a string property, which the caller frees.
    g_free(text);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));

    gtk_dialog_response(GTK_DIALOG(dialog), response);
    ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, expected);
    iterate_until([] { return shown_dialog() == nullptr; });
    EXPECT_EQ(shown_dialog(), nullptr) << "the dialog stays after the answer";
    EXPECT_EQ(answers, 1);
  }
  gtk_widget_destroy(window);
}

// A question that goes with the window is answered "no", once, so that the update check waiting
// for it ends with the launcher: the dialog destroyed with its window, and a question that was
// never shown because the window had closed first.
TEST(YesNoQuestion, TheWindowClosingAnswersNo) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  GlibMainLoop main_loop;
  std::vector<bool> answers;
  ask_yes_no(main_loop, "title", "text", [&](bool yes) { answers.push_back(yes); });
  ASSERT_TRUE(iterate_until([] { return shown_dialog() != nullptr; }));
  gtk_widget_destroy(window);
  ASSERT_TRUE(iterate_until([&] { return !answers.empty(); }));
  EXPECT_EQ(shown_dialog(), nullptr);

  ClosableMainLoop closed(main_loop);
  closed.close();
  ask_yes_no(closed, "title", "text", [&](bool yes) { answers.push_back(yes); });
  // Never satisfied, so all 100000 turns run and a late or repeated answer would show up as an
  // extra element below.
  iterate_until([] { return false; });
  EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace launcher
