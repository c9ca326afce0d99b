/*
 * Asks the Windows shell for the profile folder and turns its wide string into a path, or its
 * HRESULT into an error text.
 */
#include "platform/user_profile.hpp"

// <windows.h> first: the other system headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "platform/wide_text.hpp"

namespace launcher {

std::expected<std::filesystem::path, std::string> user_profile_folder() {
  PWSTR folder = nullptr;
  const HRESULT result =
      ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder);
  if (FAILED(result)) {
    ::CoTaskMemFree(folder);
    return std::unexpected("cannot find the user's profile folder: " +
                           system_error_text(static_cast<unsigned long>(result)));
  }
  // The path takes its own copy, so the shell's buffer can be freed before returning.
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path;
}

}  // namespace launcher
