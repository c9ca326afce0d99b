#include "deployments/launch_marker.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "core/console.hpp"
#include "core/text.hpp"
#include "core/utf8_path.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"
#include "platform/disk_flush.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

[[nodiscard]] std::expected<void, std::string> report(std::string line) {
  print_line(line);
  return std::unexpected(std::move(line));
}

// Deletes whatever file is at `path`; a folder of that name is an error, not something to remove.
std::error_code delete_file(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error || !fs::exists(status))
    return {};
  if (fs::is_directory(status))
    return std::make_error_code(std::errc::is_a_directory);
  fs::remove(path, error);
  return error;
}

}  // namespace

std::expected<void, std::string> record_launch_date(const fs::path& deployment_folder,
                                                    const fs::path& shown_folder) {
  const fs::path marker = deployment_folder / kLaunchMarker;
  const fs::path& shown = shown_folder.empty() ? deployment_folder : shown_folder;

  if (const auto error = delete_file(marker)) {
    return report("Erreur lors de la suppression du fichier LAUNCH: " + error.message());
  }

  errno = 0;
  std::ofstream file(marker, std::ios::binary | std::ios::trunc);
  if (!file) {
    const auto error = std::generic_category().message(errno);
    print_line("Creation " + utf8_of(shown / kLaunchMarker));
    return report("Erreur lors de la création du fichier LAUNCH: " + error);
  }
  const std::string today = format_date(local_today());
  file << today;
  file.close();
  if (!file) {
    return report("Erreur lors de l'écriture du fichier LAUNCH: " +
                  std::generic_category().message(errno));
  }
  // On the disk before the caller goes on: a marker lost to a power cut would leave the deployment
  // without a date, which the clean-up deletes. A staging folder's is flushed with the folder.
  if (!shown_folder.empty())
    return {};
  if (auto flushed = flush_file(marker); !flushed)
    return report("Erreur lors de l'écriture du fichier LAUNCH: " + flushed.error());
  if (auto flushed = flush_folder(deployment_folder); !flushed)
    return report("Erreur lors de l'écriture du fichier LAUNCH: " + flushed.error());
  return {};
}

std::optional<std::chrono::year_month_day> read_launch_date(const fs::path& deployment_folder) {
  std::ifstream in(deployment_folder / kLaunchMarker, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!is_valid_utf8(line))
      return std::nullopt;
    if (auto date = parse_date(line))
      return date;
  }
  return std::nullopt;
}

}  // namespace launcher
