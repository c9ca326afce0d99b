#include "support/platform_facts.hpp"

#include <windows.h>

#include <string>

namespace launcher::testing {

const PlatformFacts& platform_facts() {
  static constexpr PlatformFacts facts{
      .path_through_file = "No such file or directory",
      .names_keep_trailing_dots = false,
      .names_are_bytes = false,
      .path_limit = 0,
      .temp_folder_variable = "TMP",
      .execute_bits = false,
      .build_tools = false,
  };
  return facts;
}

// The share is any path CopyFileW accepts: a UNC path in the product, a local one here.
std::string share_location(const std::filesystem::path& archive) {
  const std::u8string text = archive.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path test_program(std::string_view name) {
  std::wstring self(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()))) ==
         self.size()) {
    self.resize(self.size() * 2);
  }
  self.resize(length);
  return std::filesystem::path(self).parent_path() / (std::string(name) + ".exe");
}

}  // namespace launcher::testing
