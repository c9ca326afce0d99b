#include "platform/disk_space.hpp"

#include <windows.h>

#include <string>

#include "platform/wide_text.hpp"

namespace launcher {

std::expected<std::uint64_t, std::string> free_disk_space(const std::filesystem::path& path) {
  // GetDiskFreeSpaceExW takes a folder only: a file is asked about through the folder holding it.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return std::unexpected(system_error_text(::GetLastError()));
  std::filesystem::path folder = path;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(L".");
  // The bytes available to the caller: quotas and the like already taken off.
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return std::unexpected(system_error_text(::GetLastError()));
  return static_cast<std::uint64_t>(available.QuadPart);
}

namespace {
// The root of the volume holding the existing `path` ("C:\\", or the mount point of a mounted
// folder); empty when there is no such path (GetVolumePathNameW would answer for its parent).
std::wstring volume_of(const std::filesystem::path& path) {
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
    return {};
  wchar_t volume[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1))
    return {};
  return volume;
}
}  // namespace

bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::wstring first = volume_of(a);
  const std::wstring second = volume_of(b);
  return !first.empty() && !second.empty() &&
         ::CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace launcher
