/*
 * Turns an entry's raw name into a relative path that stays inside the destination folder, or
 * refuses it. The name is split at either separator, ".." is resolved on a stack of components,
 * and what remains is joined with "/".
 */
#include "archive/zip/entry_name.hpp"

#include <vector>

#include "archive/zip/extract_zip.hpp"

namespace launcher {

namespace {
bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool starts_with_drive(std::string_view name) {
  const auto letter = name.size() >= 2 ? name[0] : '\0';
  return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && name[1] == ':';
}
}  // namespace

std::expected<EntryTarget, std::string> check_entry_name(std::string_view raw_name) {
  const auto invalid = std::unexpected(std::string(kInvalidFilePath));
  if (raw_name.empty() || raw_name.find('\0') != std::string_view::npos)
    return invalid;
  if (is_separator(raw_name.front()) || starts_with_drive(raw_name))
    return invalid;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= raw_name.size()) {
    std::size_t end = start;
    while (end < raw_name.size() && !is_separator(raw_name[end]))
      ++end;
    const auto component = raw_name.substr(start, end - start);
    if (component == "..") {
      // In "a/../../b" the first ".." removes "a" and the second finds nothing left, so the name
      // is refused even though it ends on an ordinary component.
      if (components.empty())
        return invalid;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  EntryTarget target;
  target.is_folder = is_separator(raw_name.back());
  for (const auto component : components) {
    if (!target.relative.empty())
      target.relative.push_back('/');
    target.relative.append(component);
  }
  // A file entry such as "a/.." would name the folder itself.
  if (!target.is_folder && target.relative.empty())
    return invalid;
  return target;
}

}  // namespace launcher
