#pragma once

#include <glib.h>

#include "runtime/main_loop.hpp"

namespace launcher {

// Runs posted work on the thread that iterates `context` (the GTK main loop). Work is always
// deferred to a later iteration, never run inside post().
class GlibMainLoop final : public MainLoop {
 public:
  explicit GlibMainLoop(GMainContext* context = nullptr);
  void post(std::function<void()> work) override;

 private:
  GMainContext* context_;
};

}  // namespace launcher
