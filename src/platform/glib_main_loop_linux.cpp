/*
 * Queues work onto a GLib main context as one-shot sources.
 */
#include "platform/glib_main_loop.hpp"

namespace launcher::platform {

GlibMainLoop::GlibMainLoop(GMainContext* context)
    : context_(context != nullptr ? context : g_main_context_default()) {}

void GlibMainLoop::post(std::function<void()> work) {
  // On the heap because the callback runs after post() may have returned; the source's destroy
  // notify deletes it.
  auto* task = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes the work run once.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  // The context holds its own reference after the attach.
  g_source_unref(source);
}

}  // namespace launcher::platform
