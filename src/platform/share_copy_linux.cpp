/*
 * Copies through GIO, which takes `source` as a URI or a local path, and blocks until the copy
 * ends.
 */
#include "platform/share_copy.hpp"

#include <gio/gio.h>

namespace launcher {

std::expected<void, std::string> copy_from_share(const std::string& source,
                                                 const std::string& destination) {
  GFile* from = g_file_new_for_commandline_arg(source.c_str());
  GFile* to = g_file_new_for_path(destination.c_str());
  GError* error = nullptr;
  const gboolean copied =
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &error);
  g_object_unref(from);
  g_object_unref(to);
  if (copied)
    return {};
  // The message belongs to the GError, so it is copied before g_clear_error frees it.
  std::string description = error != nullptr ? error->message : "the copy failed";
  g_clear_error(&error);
  return std::unexpected(std::move(description));
}

}  // namespace launcher
