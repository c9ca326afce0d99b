#pragma once

#include <string_view>

namespace launcher {

// Shows `text` (what ended the start-up, and where the log is) in a message box of its own, as no
// window exists by then, and waits until the user closes it. Windows only: on Linux the launcher
// is started from a desktop whose session keeps its standard error, and the display itself may
// be what failed; there it does nothing.
void show_fatal_notice(std::string_view title, std::string_view text);

}  // namespace launcher
