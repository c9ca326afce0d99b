#include "deployments/deployment_folder.hpp"

#include "core/utf8_path.hpp"

namespace launcher {

std::expected<void, std::string> check_deployment_name(std::string_view name) {
  const bool plain = name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
  if (plain)
    return {};
  return std::unexpected(
      "Invalid deployment name: it must be a single folder name, without \"/\", \"\\\", \":\" or "
      "NUL characters, and not \".\" or \"..\"");
}

std::string deployment_folder_text(std::string_view root, std::string_view name) {
  std::string text(root);
  text += name;
  return text;
}

std::filesystem::path deployment_folder(std::string_view root, std::string_view name) {
  return path_from_utf8(deployment_folder_text(root, name));
}

}  // namespace launcher
