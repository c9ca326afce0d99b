#include "clear_deployments/cleanup_run.hpp"

#include <fmt/format.h>

#include <asio/thread_pool.hpp>

#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "clear_deployments/background_removals.hpp"
#include "clear_deployments/clean_lock.hpp"
#include "clear_deployments/delete_deployment.hpp"
#include "clear_deployments/interrupted_deletion.hpp"
#include "core/console.hpp"
#include "core/text.hpp"
#include "core/utf8_path.hpp"
#include "deployments/date_text.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/launch_marker.hpp"
#include "deployments/removals_in_progress.hpp"
#include "deployments/work_folder.hpp"

namespace launcher {

namespace fs = std::filesystem;
namespace chr = std::chrono;

bool is_expired(std::optional<chr::year_month_day> launched, chr::year_month_day today,
                std::int64_t ttl_minutes) {
  if (!launched)
    return true;
  const std::int64_t age_days = (chr::sys_days(today) - chr::sys_days(*launched)).count();
  const std::int64_t limit_days = ttl_minutes / 1440;  // C++ division rounds toward zero
  return age_days > limit_days;
}

std::expected<void, std::string> clean_deployment_entry(const fs::path& entry,
                                                        std::int64_t ttl_minutes,
                                                        chr::year_month_day today,
                                                        const RemoveBehind& remove_behind,
                                                        const RenamePath& rename) {
  const std::string name = utf8_of(entry.filename());
  if (!is_valid_utf8(name)) {
    return std::unexpected("Error while getting deployment name from path");
  }
  std::error_code error;
  if (!fs::is_directory(entry, error))
    return {};
  if (is_staging_folder_name(name)) {
    // A download's, never a deployment: removed only when the download that made it is gone.
    (void)remove_if_abandoned(entry);
    return {};
  }
  if (is_removal_folder_name(name)) {
    // What a removal that was killed, closed or failed left; one still under way owns its folder.
    if (auto abandoned = take_abandoned_removal(entry, name))
      remove_behind(std::move(*abandoned));
    return {};
  }

  // From the date read until the folder is out of its place, no launch of this launcher marks it.
  const RemovalMark being_removed(entry);
  const auto launched = read_launch_date(entry);
  if (!is_expired(launched, today, ttl_minutes)) {
    // A deletion by an earlier version that did not end, since launched again: made whole.
    if (holds_backup(entry))
      restore_pack_from_backup(entry, name);
    print_line("NON SUPPRIMÉ : " + name + " - Lancé recemment");
    return {};
  }
  if (auto deleted = delete_deployment(entry, name, remove_behind, rename); !deleted) {
    print_line("NON SUPPRIMÉ : " + name + " - " + deleted.error());
  } else {
    print_line("SUPPRIMÉ : " + name);
  }
  return {};
}

std::string describe_entry(const fs::path& entry) {
  const std::string bytes = utf8_of(entry);
  std::string text = "DirEntry(\"";
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    const char c = bytes[pos];
    if (c == '\\' || c == '"') {
      text += '\\';
      text += c;
    } else if (const auto length = utf8_sequence_length(bytes, pos); length > 1) {
      text.append(bytes, pos, length);
      pos += length - 1;
    } else if (length == 0) {
      text += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    } else {
      text += c;
    }
  }
  return text + "\")";
}

namespace {

void clean_entry_reporting(const fs::path& entry, std::int64_t ttl_minutes,
                           chr::year_month_day today, const RemoveBehind& remove_behind) {
  if (auto cleaned = clean_deployment_entry(entry, ttl_minutes, today, remove_behind); !cleaned) {
    print_error_line(
        fmt::format("Error while cleaning {}: {}", describe_entry(entry), cleaned.error()));
  }
}

// The run after the lock is taken: one thread per entry, then the lock released.
struct EntryRun {
  EntryRun(CleanLock taken, RemoveBehind remove)
      : lock(std::move(taken)), remove_behind(std::move(remove)) {}
  CleanLock lock;
  RemoveBehind remove_behind;
  std::vector<std::thread> threads;
  std::vector<fs::path> not_started;  // entries whose thread could not be created
};

void finish_run(EntryRun& run, std::int64_t ttl_minutes, chr::year_month_day today) {
  for (auto& thread : run.threads)
    thread.join();
  for (const auto& entry : run.not_started)
    clean_entry_reporting(entry, ttl_minutes, today, run.remove_behind);
  remove_clean_lock(std::move(run.lock));
}

}  // namespace

void start_cleanup(const fs::path& root, std::int64_t ttl_minutes, RemoveBehind remove_behind,
                   CleanupDone done) {
  print_line("Event de demande de nettoyage des déploiements locaux reçu");
  std::error_code error;
  if (!fs::exists(root, error)) {
    print_line("deployments list directory does not exist, this should not happen, aborting");
    done();
    return;
  }
  auto taken = take_clean_lock(root);
  if (!taken) {
    print_line(taken.error());
    done();
    return;
  }

  const auto today = local_today();
  auto run = std::make_shared<EntryRun>(std::move(*taken), std::move(remove_behind));
  fs::directory_iterator it(root, error);
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    try {
      // The run outlives its threads: finish_run joins them.
      run->threads.emplace_back(clean_entry_reporting, entry, ttl_minutes, today,
                                std::cref(run->remove_behind));
    } catch (const std::system_error&) {
      run->not_started.push_back(entry);
    }
  }
  if (error) {
    // The entries listed so far are still handled and the lock is still released.
    print_error_line("Error while listing the deployments: " + error.message());
  }

  // Shared, so that the waiting can still happen here if no thread can be made for it.
  auto ended = std::make_shared<CleanupDone>(std::move(done));
  auto finish = [run, ttl_minutes, today, ended] {
    finish_run(*run, ttl_minutes, today);
    (*ended)();
  };
  try {
    std::thread(finish).detach();
  } catch (const std::system_error&) {
    finish();  // no thread for the waiting: wait here instead
  }
}

void run_cleanup(const fs::path& root, std::int64_t ttl_minutes) {
  asio::thread_pool pool(1);
  auto removals = std::make_shared<BackgroundRemovals>();
  auto ended = std::make_shared<std::promise<void>>();
  auto future = ended->get_future();
  start_cleanup(
      root, ttl_minutes,
      [&](RenamedAside folder) { removals->remove(pool.get_executor(), std::move(folder)); },
      [ended] { ended->set_value(); });
  future.wait();
  removals->wait_until_idle();
  pool.join();
}

}  // namespace launcher
