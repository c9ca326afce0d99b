#pragma once

#include "core/event_sink.hpp"
#include "runtime/main_loop.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

// The event sink of the windowed launcher: events go to the page through the main loop,
// as window.__ornevaldisEmit(name, payload). It exists before the window (services receive it at
// start-up); events emitted while no shell is attached are dropped.
class PageEventSink final : public EventSink {
 public:
  explicit PageEventSink(MainLoop& main_loop) : main_loop_(main_loop) {}

  // Main thread only.
  void attach(WindowShell* shell) { shell_ = shell; }

  bool emit(std::string_view event, const Json& payload) override;

 private:
  MainLoop& main_loop_;
  WindowShell* shell_ = nullptr;  // read and written on the main thread only
};

}  // namespace launcher
