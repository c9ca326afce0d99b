#include "shell/yes_no_question.hpp"

#include <windows.h>

#include <memory>

#include "platform/wide_text.hpp"
#include "shell/webview2/launcher_window.hpp"

namespace launcher {

namespace {

struct PendingQuestion {
  YesNoAnswer answer;
};

}  // namespace

void ask_yes_no(MainLoop& main_loop, std::string title, std::string text, YesNoAnswer answer) {
  // Posted work must be copyable, so the one-shot answer travels behind a shared_ptr.
  auto pending = std::make_shared<PendingQuestion>(PendingQuestion{std::move(answer)});
  main_loop.post([title = std::move(title), text = std::move(text), pending] {
    // Modal: its own message loop runs until it closes, and keeps running the main loop's work.
    // Owned by the window, so that it stays above it.
    const int response =
        MessageBoxW(launcher_window(), wide_from_utf8(text).c_str(), wide_from_utf8(title).c_str(),
                    MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    pending->answer(response == IDYES);
  });
}

}  // namespace launcher
