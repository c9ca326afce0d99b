/*
 * Replaces the target program with one file from a ZIP package: the entries are listed, the first
 * fitting one is unpacked beside the package, and replace_executable() is reached only if every
 * earlier step succeeded.
 */
#include "update/executable_swap_installer.hpp"

#include <algorithm>

#include "archive/zip/entry_name.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip/zip_reader.hpp"
#include "core/temporary_path.hpp"
#include "core/try.hpp"
#include "platform/self_executable.hpp"

namespace launcher {

std::expected<void, std::string> ExecutableSwapInstaller::install(
    const std::filesystem::path& package) {
  const ZipHandle archive = TRY(open_zip(package));
  const std::vector<EntryInfo> entries = TRY(read_entries(*archive));

  // Only the last path component is compared, so bin/app.exe matches an entry_name_ of app.exe.
  // Folders and names that check_entry_name() rejects are passed over.
  const auto found = std::ranges::find_if(entries, [this](const EntryInfo& entry) {
    if (entry.name_holds_nul)
      return false;
    const auto checked = check_entry_name(entry.name);
    return checked && !checked->is_folder &&
           std::filesystem::path(checked->relative).filename() == entry_name_;
  });
  if (found == entries.end())
    return std::unexpected("the package holds no " + entry_name_);
  // Checked for the chosen entry alone, so an unsupported entry elsewhere in the archive does not
  // stop the install.
  TRY(check_entry_supported(*found));

  // The unpacked program sits next to the package until it is put in place.
  TemporaryPath unpacked(std::filesystem::path(package).concat(".program"));
  EntryBuffers buffers;
  TRY(write_entry(archive.get(), *found, unpacked.path(), buffers));
  return replace_executable(unpacked.path(), target_);
}

}  // namespace launcher
