#include "platform/process.hpp"

#include <glib.h>

#include <vector>

namespace launcher {

std::expected<void, std::string> start_process(const std::filesystem::path& program,
                                               std::span<const std::string> arguments,
                                               ProcessWindow /*window*/) {
  // With G_SPAWN_FILE_AND_ARGV_ZERO the first element is the file to run and the rest is the
  // argument vector. Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself, and without
  // G_SPAWN_SEARCH_PATH the file is taken as given.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  GError* error = nullptr;
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_FILE_AND_ARGV_ZERO | G_SPAWN_CHILD_INHERITS_STDIN);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string reason = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected(std::move(reason));
  }
  return {};
}

std::expected<std::filesystem::path, std::string> system_program(std::string_view name) {
  return std::filesystem::path("/usr/bin") / name;
}

}  // namespace launcher
