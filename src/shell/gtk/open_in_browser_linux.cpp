/*
 * Hands an address to the desktop's default handler through GIO, and on failure turns the GError,
 * which must be freed here, into the returned text.
 */
#include <gio/gio.h>

#include "shell/open_in_browser.hpp"

namespace launcher {

std::expected<void, std::string> open_in_default_browser(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string text = "cannot open " + address + ": " + (error != nullptr ? error->message : "");
    if (error != nullptr)
      g_error_free(error);
    return std::unexpected(std::move(text));
  }
  return {};
}

}  // namespace launcher
