#include "platform/sparse_file.hpp"

#include <windows.h>
#include <winioctl.h>

#include "platform/wide_text.hpp"

namespace launcher {

std::expected<void, std::string> create_sparse_file(const std::filesystem::path& path,
                                                    std::uint64_t size) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected(system_error_text(::GetLastError()));
  // A volume without sparse files (FAT) refuses this: the file is then filled with zeros as it
  // grows, which costs time, not correctness.
  DWORD returned = 0;
  (void)::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  const bool sized =
      ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) != 0 && ::SetEndOfFile(file) != 0;
  const DWORD error = sized ? 0 : ::GetLastError();
  ::CloseHandle(file);
  if (!sized)
    return std::unexpected(system_error_text(error));
  return {};
}

}  // namespace launcher
