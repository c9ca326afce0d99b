#include "deployments/deployment_folder.hpp"

#include "core/try.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {

constexpr std::string_view kStagingSuffix = ".installing-";
constexpr std::string_view kRemovalSuffix = ".removing-";
constexpr std::size_t kRandomPartLength = 6;

bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `folder_name` is `prefix` followed by exactly the random part.
bool has_random_part_after(std::string_view folder_name, std::size_t prefix_length) {
  // The exact length comes first: it refuses shorter and longer tails, and keeps the start given
  // to substr within the string, past which substr throws.
  if (folder_name.size() != prefix_length + kRandomPartLength)
    return false;
  for (const char c : folder_name.substr(prefix_length)) {
    if (!is_ascii_alphanumeric(c))
      return false;
  }
  return true;
}

// ".NAME<suffix>XXXXXX" for a name of at least one byte.
bool is_hidden_folder_name(std::string_view folder_name, std::string_view suffix) {
  const std::size_t minimum = 2 + suffix.size() + kRandomPartLength;
  if (folder_name.size() < minimum || !folder_name.starts_with('.'))
    return false;
  const std::size_t prefix_length = folder_name.size() - kRandomPartLength;
  return folder_name.substr(0, prefix_length).ends_with(suffix) &&
         has_random_part_after(folder_name, prefix_length);
}

std::string hidden_folder_prefix(std::string_view name, std::string_view suffix) {
  std::string prefix = ".";
  prefix += name;
  prefix += suffix;
  return prefix;
}

}  // namespace

std::string staging_folder_prefix(std::string_view name) {
  return hidden_folder_prefix(name, kStagingSuffix);
}

std::string removal_folder_prefix(std::string_view name) {
  return hidden_folder_prefix(name, kRemovalSuffix);
}

bool is_temporary_folder_name(std::string_view folder_name) {
  return folder_name.starts_with(kTemporaryFolderPrefix) &&
         has_random_part_after(folder_name, kTemporaryFolderPrefix.size());
}

bool is_staging_folder_name(std::string_view folder_name) {
  return is_hidden_folder_name(folder_name, kStagingSuffix);
}

bool is_removal_folder_name(std::string_view folder_name) {
  return is_hidden_folder_name(folder_name, kRemovalSuffix);
}

std::expected<void, std::string> check_deployment_name(std::string_view name) {
  if (is_staging_folder_name(name)) {
    return std::unexpected("Invalid deployment name: \"" + std::string(name) +
                           "\" has the form of the folder a download installs in");
  }
  if (is_removal_folder_name(name)) {
    return std::unexpected("Invalid deployment name: \"" + std::string(name) +
                           "\" has the form of the folder a clean-up removes");
  }
  const bool plain = name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
  if (plain)
    return {};
  return std::unexpected(
      "Invalid deployment name: it must be a single folder name, without \"/\", \"\\\", \":\" or "
      "NUL characters, and not \".\" or \"..\"");
}

std::string deployment_folder_text(std::string_view root, std::string_view name) {
  // No separator is inserted: "/data/" and "app" give "/data/app", but "/data" would give
  // "/dataapp".
  std::string text(root);
  text += name;
  return text;
}

std::filesystem::path deployment_folder(std::string_view root, std::string_view name) {
  return path_from_utf8(deployment_folder_text(root, name));
}

std::expected<DeploymentPlace, std::string> deployment_place(std::string_view root,
                                                             std::string_view name) {
  TRY(check_deployment_name(name));
  std::string folder_text = deployment_folder_text(root, name);
  // Made before folder_text is moved into the result, after which its content can no longer be
  // relied on.
  std::filesystem::path folder = path_from_utf8(folder_text);
  return DeploymentPlace{.name = std::string(name),
                         .root = std::string(root),
                         .root_folder = path_from_utf8(root),
                         .folder_text = std::move(folder_text),
                         .folder = std::move(folder),
                         .staging_prefix = staging_folder_prefix(name)};
}

}  // namespace launcher
