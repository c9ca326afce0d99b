#include "platform/file_clone.hpp"

#include <windows.h>

#include <system_error>

#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/long_path.hpp"
#include "platform/wide_text.hpp"

namespace launcher {

// CopyFileW shares the blocks itself where the volume offers block cloning (ReFS, a Dev Drive)
// and copies them elsewhere. Both paths go in their extended-length form, since a deployment's
// files may lie past 260 characters, and a source or target that a scanner holds for a moment is
// tried again. Windows has no execute permission: the bits are ignored.
std::expected<void, std::string> clone_file(const std::filesystem::path& source,
                                            const std::filesystem::path& target, unsigned) {
  const std::filesystem::path from = long_path(source);
  const std::filesystem::path to = long_path(target);
  DWORD failure = 0;
  const std::error_code error =
      retry_while_held("copying " + utf8_of(source) + " to " + utf8_of(target), [&] {
        if (::CopyFileW(from.c_str(), to.c_str(), FALSE) != 0)
          return std::error_code();
        failure = ::GetLastError();
        return std::error_code(static_cast<int>(failure), std::system_category());
      });
  if (error)
    return std::unexpected(system_error_text(failure));
  // The copy takes the source's attributes: a read-only one would refuse the next installation's
  // writes and the clean-up's removal.
  const DWORD attributes = ::GetFileAttributesW(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    (void)::SetFileAttributesW(to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  return {};
}

}  // namespace launcher
