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
      const std::filesystem::path& path, unsigned unix_exec_bits = 0);

  [[nodiscard]] std::expected<void, std::string> write(const void* data, std::size_t size);
  [[nodiscard]] std::expected<void, std::string> close();
  bool is_open() const;

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace launcher
