#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// A file being written from start to end, unbuffered: each write() reaches the operating system
// before it returns. Closed by the destructor if close() was not called.
class OutputFile {
 public:
  // When what is written sets off for the disk.
  enum class WriteBack {
    // Soon, for a file to keep, which is flushed later (platform/disk_flush.hpp) and should leave
    // that flush little to wait for: on Linux each 8 MiB as soon as it is written, without waiting
    // for the disk; then the rest at start_write_back().
    Soon,
    // When the system sees fit: for a scratch file that is removed before any flush.
    Lazy,
  };

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the file, or truncates an existing one. `unix_exec_bits` (a mask of 0111) are the
  // execute permissions to give it where the platform has them; elsewhere they are ignored.
  // The error is the operating system's description.
  [[nodiscard]] static std::expected<OutputFile, std::string> create(
      const std::filesystem::path& path, unsigned unix_exec_bits = 0,
      WriteBack write_back = WriteBack::Soon);

  [[nodiscard]] std::expected<void, std::string> write(const void* data, std::size_t size);
  // The file is complete: what of it has not set off for the disk yet does now, so that a later
  // flush_tree() finds little left to wait for. On Linux this returns at once; on Windows, which
  // has no way to start the writes without waiting for them, it is the file's flush, for callers
  // on a thread of their own. A failure shows in that later flush.
  void start_write_back();
  [[nodiscard]] std::expected<void, std::string> close();
  bool is_open() const;

 private:
  struct Progress {
    WriteBack write_back = WriteBack::Lazy;
    std::uint64_t written = 0;  // bytes written so far
    std::uint64_t sent = 0;     // of which set off for the disk
  };

  std::intptr_t handle_ = -1;
  Progress progress_;
};

// Adds the execute permissions of `unix_exec_bits` (a mask of 0111) to the existing file `path`,
// for the classes that may read it, as create() gives them; nothing where the platform has none
// (on Windows no query of the file is made at all). The error is the operating system's
// description.
[[nodiscard]] std::expected<void, std::string> add_execute_bits(const std::filesystem::path& path,
                                                                unsigned unix_exec_bits);

}  // namespace launcher
