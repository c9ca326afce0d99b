/*
 * Creates randomly named folders under the system's temporary folder and ties each to one owning
 * object, whose destructor deletes the whole tree. Moving hands that duty on, and
 * WorkFolder::create draws its names from the same generator.
 */
#include "deployments/temp_download_folder.hpp"

#include <random>
#include <string_view>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

std::string random_alphanumerics(std::size_t count) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own engine once, so concurrent callers share no state and need no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  // Both bounds are inclusive: the 62 characters give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text.push_back(kAlphabet[pick(random)]);
  return text;
}

std::expected<TempDownloadFolder, std::string> TempDownloadFolder::create() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error)
    return std::unexpected("Cannot find the temporary folder: " + error.message());
  // A name already taken is drawn again; create_directory reports whether this call made it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("ornevaldis_launcher" + random_alphanumerics(6));
    if (fs::create_directory(candidate, error))
      return TempDownloadFolder(std::move(candidate));
    // An existing directory yields false without an error, so only a real failure ends the loop
    // early.
    if (error) {
      return std::unexpected("Cannot create temporary folder " + candidate.string() + ": " +
                             error.message());
    }
  }
  return std::unexpected(std::string("Cannot create temporary folder: every name drawn was taken"));
}

TempDownloadFolder::TempDownloadFolder(TempDownloadFolder&& other) noexcept
    : path_(std::move(other.path_)) {
  // A moved-from path has an unspecified value; left uncleared, it could make this destructor
  // delete the new owner's folder.
  other.path_.clear();
}

TempDownloadFolder::~TempDownloadFolder() {
  if (path_.empty())
    return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace launcher
