#include "platform/install_paths.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "core/try.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

// Written exactly so, the doubled backslash after the drive included: Windows reads it as one
// separator, and the page builds its paths from the same text.
std::string install_root() {
  return R"(C:\\ORNEVALDIS\)";
}

namespace {

[[nodiscard]] std::expected<std::wstring, std::string> local_application_data() {
  PWSTR folder = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  std::wstring local_data = SUCCEEDED(found) && folder != nullptr ? folder : L"";
  ::CoTaskMemFree(folder);
  if (local_data.empty()) {
    return std::unexpected("cannot find the local application data folder: " +
                           system_error_text(static_cast<unsigned long>(found)));
  }
  return local_data;
}

}  // namespace

std::expected<std::string, std::string> web_view_profile_dir() {
  return utf8_from_wide(TRY(local_application_data())) + R"(\Ornevaldis\Launcher\WebView2)";
}

std::expected<std::filesystem::path, std::string> log_file_path() {
  return std::filesystem::path(TRY(local_application_data())) / L"Ornevaldis" / L"Launcher" /
         L"logs" / L"launcher.log";
}

char path_separator() {
  return '\\';
}

}  // namespace launcher
