#pragma once

#include <functional>
#include <string>

#include "runtime/main_loop.hpp"

namespace launcher {

// Asks the user a yes/no question in a modal dialog over the launcher's window, shown from the
// main loop's thread. `answer` runs exactly once, on that thread, with true for "yes"; closing the
// dialog any other way counts as "no".
using YesNoAnswer = std::move_only_function<void(bool)>;
void ask_yes_no(MainLoop& main_loop, std::string title, std::string text, YesNoAnswer answer);

}  // namespace launcher
