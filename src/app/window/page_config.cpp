/*
 * Builds one JavaScript statement that assigns a frozen object to a window global; the values go
 * through a JSON object, so quotes and backslashes in them arrive escaped.
 */
#include "app/window/page_config.hpp"

#include "core/json.hpp"
#include "launcher/build_config.hpp"
#include "platform/install_paths.hpp"

namespace launcher {

std::string page_config_script(const LauncherSettings& settings) {
  Json config = Json::object();
  config["serverUrl"] = settings.server_url;
  config["deploymentsRoot"] = settings.deployments_root;
  config["pathSeparator"] = std::string(1, path_separator());
  config["version"] = std::string(build_config::kVersion);
  return "window.__ORNEVALDIS__ = Object.freeze(" + dump_json(config) + ");";
}

}  // namespace launcher
