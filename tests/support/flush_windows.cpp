/*
 * Opens the file just to flush its buffers, and closes the handle before a failure is thrown.
 */
#include <windows.h>

#include <stdexcept>

#include "support/flush.hpp"

namespace launcher::testing {

void flush_to_disk(const std::filesystem::path& file) {
  // FlushFileBuffers needs write access; OPEN_EXISTING makes a missing file fail instead of being
  // created.
  const HANDLE handle =
      ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
  if (handle != INVALID_HANDLE_VALUE)
    ::CloseHandle(handle);
  if (!flushed)
    throw std::runtime_error("cannot flush " + file.string());
}

}  // namespace launcher::testing
