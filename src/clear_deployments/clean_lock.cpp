#include "clear_deployments/clean_lock.hpp"

#include <fmt/format.h>

#include "core/console.hpp"
#include "core/text.hpp"
#include "core/try.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

constexpr const char* kCannotRead = "Impossible de lire le CLEAN_LOCK";
constexpr const char* kCannotCreate = "Erreur lors de la création du fichier CLEAN_LOCK";

std::string too_recent() {
  return fmt::format("Le fichier CLEAN_LOCK existe et est trop récent (moins de {} minutes)",
                     kCleanLockMinutes);
}

// Line ends and spaces around the text are tolerated, so a lock edited by hand still reads.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A lock nobody else holds (or, where files cannot be locked, one found too old or just created)
// becomes this run's: it gets this run's start time.
[[nodiscard]] std::expected<CleanLock, std::string> stamp(OwnerLock owner, fs::path path,
                                                          chr::system_clock::time_point now) {
  const auto text = format_local_date_time(chr::time_point_cast<chr::nanoseconds>(now));
  if (!owner.replace_content(text))
    return std::unexpected(kCannotCreate);
  return CleanLock(std::move(owner), std::move(path));
}

// A CLEAN_LOCK that exists: taken over when no live run holds it.
[[nodiscard]] std::expected<CleanLock, std::string> take_over(OwnerLock owner, fs::path path,
                                                              chr::system_clock::time_point now) {
  if (!owner.is_locked()) {
    // No locks on this file system: the date written in the lock decides, as it did before.
    const auto start = owner.read_start(kCleanLockReadLimit + 1);
    if (!start)
      return std::unexpected(kCannotRead);
    TRY(check_lock_date(*start, now));
  }
  return stamp(std::move(owner), std::move(path), now);
}

}  // namespace

std::expected<void, std::string> check_lock_date(std::string_view content,
                                                 chr::system_clock::time_point now) {
  if (content.size() > kCleanLockReadLimit)
    return std::unexpected("Inpossible de récupérer la date depuis le CLEAN_LOCK");
  if (!is_valid_utf8(content))
    return std::unexpected("Le CLEAN_LOCK n'est pas en UTF8");
  const auto locked_at = parse_local_date_time(trimmed(content));
  if (!locked_at)
    return std::unexpected("Inpossible de récupérer la date depuis le CLEAN_LOCK");
  if (chr::duration_cast<chr::seconds>(now - *locked_at) < kCleanLockLifetime)
    return std::unexpected(too_recent());
  return {};
}

std::expected<CleanLock, std::string> take_clean_lock(const fs::path& root,
                                                      chr::system_clock::time_point now) {
  const fs::path path = root / kCleanLockFile;
  // Each round either settles or finds that the lock it opened was deleted or replaced by the run
  // that held it; a few rounds are plenty, as that run only deletes it once.
  for (int round = 0; round < 8; ++round) {
    auto created = OwnerLock::create_file(path);
    if (created)
      return stamp(std::move(*created), path, now);
    if (created.error().reason == OwnerLockFailure::Held)
      return std::unexpected(too_recent());  // another run took the new file first
    if (created.error().reason == OwnerLockFailure::Missing)
      continue;
    if (created.error().reason != OwnerLockFailure::Exists)
      return std::unexpected(kCannotCreate);

    auto existing = OwnerLock::take_file(path);
    if (existing)
      return take_over(std::move(*existing), path, now);
    switch (existing.error().reason) {
      case OwnerLockFailure::Held:
        return std::unexpected(too_recent());
      case OwnerLockFailure::Missing:
        continue;
      default:
        return std::unexpected(kCannotRead);  // a folder of that name, a link, no access
    }
  }
  return std::unexpected(kCannotCreate);
}

void remove_clean_lock(CleanLock lock) {
  const auto removed = lock.owner_.remove_file(lock.path_);
  if (!removed) {
    print_line("Erreur lors de la suppression du fichier CLEAN_LOCK: " + removed.error());
  } else if (*removed) {
    print_line("Fichier CLEAN_LOCK supprimé");
  }
  lock.owner_.release();
}

}  // namespace launcher
