#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// A file opened for appending only, which other processes may append to, rename and remove while
// it is open (O_APPEND; FILE_APPEND_DATA and every share mode on Windows). Each write goes to the
// file's end as one piece, so that the writes of several processes never land inside each other.
// The handle is never inherited by a started program.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // The file at `path`, created when missing (its folder must exist).
  [[nodiscard]] static std::expected<AppendFile, std::string> open(
      const std::filesystem::path& path);

  bool is_open() const { return handle_ != -1; }

  // Appends `bytes` with one write of the system; false when they were not all written (a full
  // disk). Never waits for another process.
  bool write(std::string_view bytes) const;
  // The size of the open file, wherever it has been renamed to.
  [[nodiscard]] std::expected<std::uint64_t, std::string> size() const;
  // Whether `path` still names the open file (not renamed away, nor replaced by another).
  bool is_at(const std::filesystem::path& path) const;

 private:
  void close();

  std::intptr_t handle_ = -1;
};

// Renames `from` to `to`, replacing a file there, even while another process has either open.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                                            const std::filesystem::path& to);

}  // namespace launcher
