/*
 * Wraps each posted function in a one-shot GLib source that owns its heap copy.
 */
#include "shell/gtk/glib_main_loop.hpp"

#include <memory>

#include "shell/window_shell.hpp"

namespace launcher {

GlibMainLoop::GlibMainLoop(GMainContext* context)
    : context_(context != nullptr ? context : g_main_context_default()) {}

void GlibMainLoop::post(std::function<void()> work) {
  auto* task = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  // Idle sources otherwise have a lower priority and would wait behind default-priority events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source runs the destroy callback, which deletes the function.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

std::unique_ptr<MainLoop> make_window_main_loop() {
  return std::make_unique<GlibMainLoop>();
}

}  // namespace launcher
