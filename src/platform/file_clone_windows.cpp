#include "platform/file_clone.hpp"

#include <windows.h>

#include "platform/wide_text.hpp"

namespace launcher {

// CopyFileW shares the blocks itself where the volume offers block cloning (ReFS, a Dev Drive)
// and copies them elsewhere. Windows has no execute permission: the bits are ignored.
std::expected<void, std::string> clone_file(const std::filesystem::path& source,
                                            const std::filesystem::path& target, unsigned) {
  if (::CopyFileW(source.c_str(), target.c_str(), FALSE) == 0)
    return std::unexpected(system_error_text(::GetLastError()));
  // The copy takes the source's attributes: a read-only one would refuse the next installation's
  // writes and the clean-up's removal.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    (void)::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  return {};
}

}  // namespace launcher
