#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// A folder of its own in the system's temporary folder, named "ornevaldis_launcher" followed by
// six random letters and digits, removed with its contents when the object goes.
class TempDownloadFolder {
 public:
  static std::expected<TempDownloadFolder, std::string> create();

  TempDownloadFolder(TempDownloadFolder&& other) noexcept;
  TempDownloadFolder& operator=(TempDownloadFolder&&) = delete;
  TempDownloadFolder(const TempDownloadFolder&) = delete;
  TempDownloadFolder& operator=(const TempDownloadFolder&) = delete;
  ~TempDownloadFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDownloadFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Six random characters from A-Z, a-z and 0-9.
std::string random_alphanumerics(std::size_t count);

}  // namespace launcher
