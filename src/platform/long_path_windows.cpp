/*
 * Converts paths for Windows calls and checks limits on that converted form, so the added prefix
 * counts towards the total.
 */
#include "platform/long_path.hpp"

namespace launcher {

namespace {
constexpr std::size_t kLongestComponent = 255;
constexpr std::size_t kLongestPath = 32'767;
}  // namespace

std::filesystem::path long_path(const std::filesystem::path& path) {
  return {extended_length_form(path.native())};
}

bool past_system_path_limit(const std::filesystem::path& path) {
  const std::wstring form = extended_length_form(path.native());
  if (form.size() > kLongestPath)
    return true;
  std::size_t component = 0;
  for (const wchar_t c : form) {
    // Restarts at each separator: a component of 255 passes, the 256th character fails.
    component = (c == L'\\' || c == L'/') ? 0 : component + 1;
    if (component > kLongestComponent)
      return true;
  }
  return false;
}

}  // namespace launcher
