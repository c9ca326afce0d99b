#include "support/platform_facts.hpp"

#include <windows.h>

#include <string>

namespace launcher::testing {

namespace {

// The system's own description of an error code, as FormatMessage gives it in its language (Wine's
// texts differ from Windows's), without the line break at its end.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text(::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr),
                   '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(),
                        static_cast<int>(text.size()), nullptr, nullptr);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

}  // namespace

const PlatformFacts& platform_facts() {
  static const std::string path_not_found = system_text(ERROR_PATH_NOT_FOUND);
  static const PlatformFacts facts{
      .path_through_file = "No such file or directory",
      .missing_folder = path_not_found,
      .names_keep_trailing_dots = false,
      .names_fold_case = true,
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
  return {text.begin(), text.end()};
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
