/*
 * Rewrites absolute Windows paths into extended-length form by working on the text alone, without
 * asking the file system. extended_length_form tells the kind of path from its first characters,
 * writes the root itself and leaves the rest to ordered_components, so ".." can't eat into a root.
 * Paths of no recognised kind come back unchanged.
 */
#include "platform/long_path.hpp"

#include <vector>

namespace launcher {

namespace {

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The components after the root, with "." dropped and ".." applied; never above the root.
std::wstring ordered_components(std::wstring_view rest) {
  std::vector<std::wstring_view> kept;
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end]))
      ++end;
    const std::wstring_view component = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty() || component == L".")
      continue;
    if (component == L"..") {
      // With nothing kept, ".." is simply dropped: "a\..\..\b" gives "b".
      if (!kept.empty())
        kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  std::wstring joined;
  for (const auto component : kept) {
    if (!joined.empty())
      joined += L'\\';
    joined += component;
  }
  return joined;
}

}  // namespace

std::wstring extended_length_form(std::wstring_view path) {
  // Tested before the share case, which would otherwise take the "?" or "." for a server name.
  if (path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
      (path[2] == L'?' || path[2] == L'.') && is_separator(path[3]))
    return std::wstring(path);
  // "C:name", with no separator after the colon, depends on that drive's current folder and falls
  // through unchanged.
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    std::wstring form = L"\\\\?\\";
    form += path.substr(0, 2);
    form += L'\\';
    form += ordered_components(path.substr(3));
    return form;
  }
  // "\\server\share\...": the server and the share are the root, never taken away by "..".
  if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
      !is_separator(path[2])) {
    std::wstring_view rest = path.substr(2);
    std::size_t server_end = 0;
    while (server_end < rest.size() && !is_separator(rest[server_end]))
      ++server_end;
    std::wstring_view after_server = rest.substr(server_end);
    while (!after_server.empty() && is_separator(after_server.front()))
      after_server.remove_prefix(1);
    std::size_t share_end = 0;
    while (share_end < after_server.size() && !is_separator(after_server[share_end]))
      ++share_end;
    if (server_end == 0 || share_end == 0)
      return std::wstring(path);  // no share: not a path a file lives under
    std::wstring form = L"\\\\?\\UNC\\";
    form += rest.substr(0, server_end);
    form += L'\\';
    form += after_server.substr(0, share_end);
    // The separator after the share yields an empty component, which is skipped:
    // "//srv/share/a/../b" becomes "\\?\UNC\srv\share\b".
    const std::wstring below = ordered_components(after_server.substr(share_end));
    if (!below.empty()) {
      form += L'\\';
      form += below;
    }
    return form;
  }
  return std::wstring(path);
}

}  // namespace launcher
