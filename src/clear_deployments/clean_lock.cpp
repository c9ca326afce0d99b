#include "clear_deployments/clean_lock.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/console.hpp"
#include "core/text.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

fs::path lock_path(const fs::path& root) {
  return root / kCleanLockFile;
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string content{std::istreambuf_iterator<char>(in), {}};
  if (in.bad())
    return std::nullopt;
  return content;
}

// Line ends and spaces around the text are tolerated, so a lock edited by hand still reads.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::expected<void, std::string> take_clean_lock(const fs::path& root,
                                                 chr::system_clock::time_point now) {
  const fs::path lock = lock_path(root);
  std::error_code error;
  if (fs::exists(fs::symlink_status(lock, error))) {
    // A folder of that name opens but cannot be read: it refuses like an unreadable file.
    const auto content = fs::is_directory(lock, error) ? std::nullopt : read_whole(lock);
    if (!content)
      return std::unexpected("Impossible de lire le CLEAN_LOCK");
    if (!is_valid_utf8(*content))
      return std::unexpected("Le CLEAN_LOCK n'est pas en UTF8");
    const auto locked_at = parse_local_date_time(trimmed(*content));
    if (!locked_at)
      return std::unexpected("Inpossible de récupérer la date depuis le CLEAN_LOCK");
    const auto elapsed = chr::duration_cast<chr::seconds>(now - *locked_at);
    if (elapsed < kCleanLockLifetime) {
      return std::unexpected(
          fmt::format("Le fichier CLEAN_LOCK existe et est trop récent (moins de {} minutes)",
                      kCleanLockMinutes));
    }
  }

  const std::string stamp = format_local_date_time(chr::time_point_cast<chr::nanoseconds>(now));
  std::ofstream out(lock, std::ios::binary | std::ios::trunc);
  out << stamp;
  out.close();
  if (!out)
    return std::unexpected("Erreur lors de la création du fichier CLEAN_LOCK");
  return {};
}

void remove_clean_lock(const fs::path& root) {
  const fs::path lock = lock_path(root);
  std::error_code error;
  const auto status = fs::symlink_status(lock, error);
  if (error || !fs::exists(status))
    return;
  if (fs::is_directory(status)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else {
    fs::remove(lock, error);
  }
  if (error) {
    print_line("Erreur lors de la suppression du fichier CLEAN_LOCK: " + error.message());
  } else {
    print_line("Fichier CLEAN_LOCK supprimé");
  }
}

}  // namespace launcher
