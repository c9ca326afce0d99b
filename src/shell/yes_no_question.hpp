#pragma once

#include <functional>
#include <string>

#include "runtime/main_loop.hpp"

namespace launcher {

// Asks the user a yes/no question in a modal dialog over the launcher's window, shown from the
// main loop's thread. `answer` runs exactly once, with true for "yes", on that thread; closing the
// dialog any other way counts as "no", and so does the window closing before the question is
// answered (then `answer` may run on the thread that drops the question).
using YesNoAnswer = std::move_only_function<void(bool)>;
void ask_yes_no(MainLoop& main_loop, std::string title, std::string text, YesNoAnswer answer);

}  // namespace launcher
