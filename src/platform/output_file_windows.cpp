#include "platform/output_file.hpp"

#include <windows.h>

#include <system_error>
#include <utility>

#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"

namespace launcher {

namespace {
std::string last_error_text(DWORD code = ::GetLastError()) {
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? std::string(buffer, length) : "error " + std::to_string(code);
  if (buffer != nullptr)
    ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

HANDLE as_handle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}
}  // namespace

// Windows has no execute permission: the bits are ignored. Nothing starts the writes of a file to
// the disk without waiting for them here, so WriteBack::Soon makes a difference only at
// start_write_back().
// A file that another program holds for a moment (a scanner reading what an earlier try wrote)
// is waited for.
std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path,
                                                          unsigned, WriteBack) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string failure;
  const auto held_error = retry_while_held("creating " + utf8_of(path), [&] {
    handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return std::error_code();
    const std::error_code error(static_cast<int>(::GetLastError()), std::system_category());
    failure = last_error_text(static_cast<DWORD>(error.value()));
    return error;
  });
  if (held_error)
    return std::unexpected(failure);
  OutputFile file;
  file.handle_ = reinterpret_cast<intptr_t>(handle);
  return file;
}

std::expected<void, std::string> OutputFile::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile counts in 32 bits, so 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(as_handle(handle_), bytes, chunk, &written, nullptr)) {
      return std::unexpected(last_error_text());
    }
    bytes += written;
    size -= written;
  }
  return {};
}

void OutputFile::start_write_back() {
  if (handle_ != -1)
    (void)::FlushFileBuffers(as_handle(handle_));
}

std::expected<void, std::string> OutputFile::close() {
  if (handle_ == -1)
    return {};
  // Cleared before closing, so the destructor never closes the same handle value again, even after
  // a failure.
  const HANDLE handle = as_handle(std::exchange(handle_, -1));
  if (!::CloseHandle(handle))
    return std::unexpected(last_error_text());
  return {};
}

bool OutputFile::is_open() const {
  return handle_ != -1;
}

}  // namespace launcher
