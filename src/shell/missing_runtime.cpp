/*
 * Builds the wording of the yes/no box for a missing runtime; the text must end in a question that
 * "yes" answers, since that opens the page.
 */
#include "shell/missing_runtime.hpp"

namespace launcher {

RuntimeNotice missing_runtime_notice(const MissingRuntime& missing) {
  return {
      .title = "Ornevaldis Launcher cannot start",
      .text = "Ornevaldis Launcher needs " + missing.name +
              ", which is not installed on this computer.\n\nInstall it from " +
              missing.download_page +
              " (or ask your IT department for it), then start Ornevaldis Launcher again.\n\n"
              "Open the download page now?",
  };
}

}  // namespace launcher
