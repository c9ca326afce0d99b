#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Owns a temporary file or folder and removes it, with everything in it, when it goes out of
// scope, whatever the outcome of the work that used it. An empty path owns nothing.
class TemporaryPath {
 public:
  TemporaryPath() = default;
  explicit TemporaryPath(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryPath(TemporaryPath&& other) noexcept;
  TemporaryPath& operator=(TemporaryPath&& other) noexcept;
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  ~TemporaryPath();

  // A new folder "<prefix><six random letters and digits>" in `parent` (the system's temporary
  // folder when empty). A name already taken is drawn again.
  [[nodiscard]] static std::expected<TemporaryPath, std::string> create_folder(
      std::string_view prefix, const std::filesystem::path& parent = {});

  // A name "<prefix><random><suffix>" in the system's temporary folder that nothing holds yet;
  // the file itself is created by whoever writes it, and removed by this owner.
  [[nodiscard]] static std::expected<TemporaryPath, std::string> reserve_file_name(
      std::string_view prefix, std::string_view suffix);

  const std::filesystem::path& path() const { return path_; }

  // Gives the path up: it is no longer removed.
  std::filesystem::path release();

 private:
  void remove_now();
  std::filesystem::path path_;
};

// `count` random characters from A-Z, a-z and 0-9.
std::string random_alphanumerics(std::size_t count);

}  // namespace launcher
