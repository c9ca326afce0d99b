#include "update/executable_swap_installer.hpp"

#include <algorithm>

#include "archive/entry_name.hpp"
#include "archive/entry_writer.hpp"
#include "archive/zip_reader.hpp"
#include "platform/self_executable.hpp"
#include "update/file_removed_on_exit.hpp"

namespace launcher::update {

std::expected<void, std::string> ExecutableSwapInstaller::install(
    const std::filesystem::path& package) {
  auto archive = archive::open_zip(package);
  if (!archive)
    return std::unexpected(archive.error());
  auto entries = archive::read_entries(archive->get(), package);
  if (!entries)
    return std::unexpected(entries.error());

  const auto found = std::ranges::find_if(*entries, [this](const archive::EntryInfo& entry) {
    if (entry.name_holds_nul)
      return false;
    const auto checked = archive::check_entry_name(entry.name);
    return checked && !checked->is_folder &&
           std::filesystem::path(checked->relative).filename() == entry_name_;
  });
  if (found == entries->end())
    return std::unexpected("the package holds no " + entry_name_);
  if (auto supported = archive::check_entry_supported(*found); !supported) {
    return std::unexpected(supported.error());
  }

  // The unpacked program sits next to the package until it is put in place.
  FileRemovedOnExit unpacked(std::filesystem::path(package).concat(".program"));
  archive::EntryBuffers buffers;
  if (auto written = archive::write_entry(archive->get(), *found, unpacked.path(), buffers);
      !written) {
    return std::unexpected(written.error());
  }
  return platform::replace_executable(unpacked.path(), target_);
}

}  // namespace launcher::update
