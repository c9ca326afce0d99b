/*
 * Builds each event's script at once, then posts it; true means queued, not delivered.
 */
#include "shell/page_event_sink.hpp"

namespace launcher {

bool PageEventSink::emit(std::string_view event, const Json& payload) {
  main_loop_.post([this, script = emit_script(event, payload)]() mutable {
    if (shell_ != nullptr)
      shell_->evaluate(std::move(script));
  });
  return true;
}

}  // namespace launcher
