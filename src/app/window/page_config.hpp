#pragma once

#include <string>

#include "app/launcher_settings.hpp"
#include "shell/window_shell.hpp"

namespace launcher {

// The script that runs in the page before any of its own: it gives the page the build's settings
// it shares with the back end, so that the two cannot disagree.
//   window.__ORNEVALDIS__ = {serverUrl, deploymentsRoot, pathSeparator, version}
std::string page_config_script(const LauncherSettings& settings);

// The page's background (its theme's body colour in ui/src/theme/appTheme.ts), which the window
// and the web view show until the page has painted.
inline constexpr RgbColour kPageBackground{.red = 0x2F, .green = 0x3A, .blue = 0x4E};

}  // namespace launcher
