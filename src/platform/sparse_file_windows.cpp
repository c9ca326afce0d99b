#include "platform/sparse_file.hpp"

#include <windows.h>
#include <winioctl.h>

#include <system_error>

#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/long_path.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

std::expected<void, std::string> create_sparse_file(const std::filesystem::path& path,
                                                    std::uint64_t size) {
  // A file of that name left by an earlier try may still be held by a scanner for a moment.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD failure = 0;
  const std::error_code held = retry_while_held("creating " + utf8_of(path), [&] {
    file = ::CreateFileW(long_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
      return std::error_code();
    failure = ::GetLastError();
    return std::error_code(static_cast<int>(failure), std::system_category());
  });
  if (held)
    return std::unexpected(system_error_text(failure));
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
