#pragma once

#include <string>

#include "app/launcher_settings.hpp"

namespace launcher {

// The script that runs in the page before any of its own: it gives the page the build's settings
// it shares with the back end, so that the two cannot disagree.
//   window.__ORNEVALDIS__ = {serverUrl, deploymentsRoot, pathSeparator, version}
std::string page_config_script(const LauncherSettings& settings);

}  // namespace launcher
