/*
 * Accepts or refuses a name by its text alone, without touching the disk.
 */
#include "deployments/deployment_name.hpp"

namespace launcher {

std::expected<void, std::string> check_deployment_name(std::string_view name) {
  // The explicit length 4 keeps the NUL in the searched set.
  const bool plain = name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
  if (plain)
    return {};
  return std::unexpected(
      "Invalid deployment name: it must be a single folder name, without \"/\", \"\\\", \":\" or "
      "NUL characters, and not \".\" or \"..\"");
}

}  // namespace launcher
