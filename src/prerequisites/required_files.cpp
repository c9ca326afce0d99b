/*
 * Checks for the runtime files by name and installs them in a fixed order: create the folder, copy
 * the archive, unpack it, delete the copy.
 */
#include "prerequisites/required_files.hpp"

#include <filesystem>
#include <system_error>

#include "archive/zip/extract_zip.hpp"
#include "core/console.hpp"
#include "platform/share_copy.hpp"

namespace launcher {

bool check_required_files(const std::string& folder) {
  for (const auto name : kRequiredFiles) {
    std::error_code error;
    const auto status = std::filesystem::status(folder + std::string(name), error);
    if (error || !std::filesystem::exists(status))
      return false;
  }
  return true;
}

std::expected<void, std::string> install_required_files(const std::string& folder,
                                                        const std::string& share_uri) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return std::unexpected("cannot create " + folder + ": " + error.message());

  // With folder "data/" the copy is "data/launcher-required-files.zip"; without the trailing
  // separator it would land beside the folder.
  const std::string local_copy = folder + std::string(kArchiveName);
  if (auto copied = copy_from_share(share_uri, local_copy); !copied) {
    std::filesystem::remove(local_copy, error);  // a copy that broke off leaves nothing behind
    return std::unexpected(copied.error());
  }

  print_line("Extracting zip file: " + local_copy);
  if (auto unpacked = extract_zip(local_copy, folder); !unpacked) {
    // No return here, so the copy is still deleted and the result can be success with files
    // missing.
    print_line("Error while extracting zip file: " + unpacked.error());
  }

  // A copy that is already gone sets no error, so only a real deletion failure is reported.
  std::filesystem::remove(local_copy, error);
  if (error)
    return std::unexpected("cannot delete " + local_copy + ": " + error.message());
  return {};
}

}  // namespace launcher
