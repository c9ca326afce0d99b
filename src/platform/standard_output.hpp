#pragma once

namespace launcher {

// Whether the process's standard output or standard error goes anywhere (a console, a file, a
// pipe). A windowed program started from the Start menu or Explorer has neither, and its lines
// reach nobody but the log.
bool has_standard_output();

}  // namespace launcher
