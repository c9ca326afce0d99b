#include "update/msiexec_installer.hpp"

#include <vector>

#include "archive/zip/entry_name.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip/zip_reader.hpp"
#include "core/temporary_path.hpp"
#include "core/text.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/process.hpp"

namespace launcher {

namespace {

struct FoundPackage {
  EntryInfo entry;
  std::filesystem::path file_name;  // the entry's last component
};

// The one Windows Installer package among the entries. Every entry whose name ends with ".msi"
// counts (a folder's ends with a separator), so that one with an unsafe name is refused rather
// than passed over.
[[nodiscard]] std::expected<FoundPackage, std::string> find_msi(
    const std::vector<EntryInfo>& entries) {
  std::vector<FoundPackage> found;
  for (const EntryInfo& entry : entries) {
    if (!ends_with_ignoring_ascii_case(entry.name, ".msi"))
      continue;
    const auto target = check_entry_name(entry.name);
    if (entry.name_holds_nul || !target)
      return std::unexpected("the package holds an entry with an unsafe name: " + entry.name);
    found.push_back({entry, path_from_utf8(target->relative).filename()});
  }
  if (found.empty())
    return std::unexpected("the package holds no Windows Installer package (.msi)");
  if (found.size() > 1)
    return std::unexpected("the package holds more than one Windows Installer package (.msi)");
  return std::move(found.front());
}

// `path`'s components, made normal, without the empty one a trailing separator gives.
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.lexically_normal())
    if (!part.empty())
      parts.push_back(utf8_of(part));
  return parts;
}

}  // namespace

InstallScope install_scope_of(const std::filesystem::path& executable,
                              const std::filesystem::path& user_profile) {
  const std::vector<std::string> program = components(executable);
  const std::vector<std::string> profile = components(user_profile);
  if (profile.empty() || program.size() <= profile.size())
    return InstallScope::PerMachine;
  for (std::size_t i = 0; i < profile.size(); ++i)
    if (!equals_ignoring_ascii_case(program[i], profile[i]))
      return InstallScope::PerMachine;
  return InstallScope::PerUser;
}

std::expected<void, std::string> MsiexecInstaller::install(const std::filesystem::path& package) {
  const ZipHandle archive = TRY(open_zip(package));
  const std::vector<EntryInfo> entries = TRY(read_entries(*archive));
  const FoundPackage msi = TRY(find_msi(entries));
  TRY(check_entry_supported(msi.entry));

  // Not next to the downloaded archive: that one is removed as soon as the check ends.
  TemporaryPath folder = TRY(TemporaryPath::create_folder("ornevaldis-update-"));
  const std::filesystem::path target = folder.path() / msi.file_name;
  EntryBuffers buffers;
  TRY(write_entry(archive.get(), msi.entry, target, buffers));

  std::vector<std::string> arguments = {utf8_of(msiexec_), "/i", utf8_of(target), "/passive",
                                        "/promptrestart"};
  if (scope_ == InstallScope::PerUser)
    arguments.insert(arguments.end(), {"ALLUSERS=2", "MSIINSTALLPERUSER=1"});
  else
    arguments.emplace_back("ALLUSERS=1");
  arguments.emplace_back("OPEN_AFTER_INSTALL=1");
  if (auto started = start_process(msiexec_, arguments, ProcessWindow::Hidden); !started)
    return std::unexpected("cannot start " + utf8_of(msiexec_) + ": " + started.error());
  folder.release();  // msiexec's from now on
  return {};
}

}  // namespace launcher
