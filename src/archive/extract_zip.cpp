/*
 * Extracts a zip archive into a folder, either entry by entry on the calling thread or in
 * parallel. The parallel way first plans: it checks every entry, makes the folders and settles
 * which files to write. Then the calling thread and its helpers claim jobs from one shared
 * counter, each with its own archive handle and buffers, until the jobs run out or a failure is
 * recorded. The helpers use locals of extract_parallel by reference, so they are joined before it
 * reads the result and returns.
 */
#include "archive/extract_zip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive/entry_name.hpp"
#include "archive/entry_writer.hpp"
#include "archive/folder_maker.hpp"
#include "archive/zip_reader.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"

namespace launcher {

namespace {

std::expected<EntryTarget, std::string> checked_target(const EntryInfo& entry) {
  if (entry.name_holds_nul)
    return std::unexpected(std::string(kInvalidFilePath));
  return check_entry_name(entry.name);
}

// `target` must have passed checked_target: joining an absolute path with / would discard
// `folder`.
std::filesystem::path file_target(const std::filesystem::path& folder, const EntryTarget& target) {
  return folder / path_from_utf8(target.relative);
}

// Checks and writes go entry by entry, so files before a refused entry stay on disk, and a
// repeated name is written again over the earlier one.
std::expected<void, std::string> extract_in_order(zip_t* archive,
                                                  const std::vector<EntryInfo>& entries,
                                                  const std::filesystem::path& folder) {
  FolderMaker folders(folder);
  EntryBuffers buffers;
  for (const auto& entry : entries) {
    auto target = checked_target(entry);
    if (!target)
      return std::unexpected(target.error());
    if (target->is_folder) {
      if (auto made = folders.ensure(target->relative); !made)
        return made;
      continue;
    }
    if (auto supported = check_entry_supported(entry); !supported)
      return supported;
    if (auto made = folders.ensure(parent_of(target->relative)); !made)
      return made;
    if (auto written = write_entry(archive, entry, file_target(folder, *target), buffers);
        !written) {
      return written;
    }
  }
  return {};
}

// Points into the entry list, which must outlive the jobs and not be resized.
struct FileJob {
  const EntryInfo* entry;
  std::filesystem::path target;
};

// The first failure in central-directory order among those the threads met.
class FirstFailure {
 public:
  // The lower index wins whatever the order of arrival: failures at 7 and then 3 keep the text of
  // 3. On a tie the first stays.
  void record(std::uint64_t index, std::string text) {
    std::lock_guard lock(mutex_);
    if (!failure_ || index < failure_->first)
      failure_.emplace(index, std::move(text));
    stop_.store(true, std::memory_order_relaxed);
  }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  // Reads without the lock, so it may be called only after the recording threads are joined.
  std::expected<void, std::string> result() const {
    if (failure_)
      return std::unexpected(failure_->second);
    return {};
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::optional<std::pair<std::uint64_t, std::string>> failure_;
};

void run_jobs(zip_t* archive, const std::vector<FileJob>& jobs, std::atomic<std::size_t>& next,
              FirstFailure& failure, const std::stop_token& stop) {
  EntryBuffers buffers;
  while (!failure.stopped()) {
    // Each fetch_add gives an index to one thread only. Relaxed order is enough, as the jobs were
    // filled before the threads started and do not change.
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= jobs.size())
      return;
    // A stop is looked at between files, so a file being written is finished first. Index 0 lets
    // this text win over failures of later entries.
    if (stop.stop_requested()) {
      failure.record(0, "The extraction was stopped");
      return;
    }
    const auto& job = jobs[i];
    if (auto written = write_entry(archive, *job.entry, job.target, buffers); !written) {
      failure.record(job.entry->index, std::move(written.error()));
    }
  }
}

// Checks every entry, creates the folders, and lists the files to write, largest first. The
// checked names and the name index are dropped on return, before the workers open their handles.
std::expected<std::vector<FileJob>, std::string> plan_file_jobs(
    const std::vector<EntryInfo>& entries, const std::filesystem::path& folder) {
  // Everything that can be refused is refused before the first write.
  std::vector<std::optional<EntryTarget>> targets(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto target = checked_target(entries[i]);
    if (!target)
      return std::unexpected(target.error());
    if (!target->is_folder) {
      TRY(check_entry_supported(entries[i]));
    }
    targets[i] = std::move(*target);
  }

  // Folders first, on this thread, so the workers only create files. When a name repeats, the
  // later entry is the one that would remain, so only it is written.
  FolderMaker folders(folder);
  std::unordered_map<std::string, std::size_t> last_of_name;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& target = *targets[i];
    const auto& folder_name = target.is_folder ? target.relative : parent_of(target.relative);
    TRY(folders.ensure(folder_name));
    // Later positions overwrite earlier ones: with a.txt at 2 and 5 the map ends at 5, and the
    // loop below lists only entry 5, so no name is handed to two threads.
    if (!target.is_folder)
      last_of_name[target.relative] = i;
  }
  std::vector<FileJob> jobs;
  jobs.reserve(last_of_name.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& target = *targets[i];
    if (!target.is_folder && last_of_name[target.relative] == i) {
      jobs.push_back({&entries[i], file_target(folder, target)});
    }
  }
  // A large file started last would keep one thread busy while the others sat idle. Equal sizes
  // keep archive order.
  std::stable_sort(jobs.begin(), jobs.end(), [](const FileJob& a, const FileJob& b) {
    return a.entry->size > b.entry->size;
  });
  return jobs;
}

std::expected<void, std::string> extract_parallel(ZipHandle archive,
                                                  const std::vector<EntryInfo>& entries,
                                                  const std::filesystem::path& zip_file,
                                                  const std::filesystem::path& folder,
                                                  unsigned threads, const std::stop_token& stop) {
  auto planned = plan_file_jobs(entries, folder);
  if (!planned)
    return std::unexpected(planned.error());
  const std::vector<FileJob> jobs = std::move(*planned);

  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  std::vector<std::thread> helpers;
  // This thread works too, hence threads - 1, and 0 threads counts as 1. With 8 threads and 3
  // jobs, 3 helpers start.
  const unsigned extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, jobs.size());
  for (unsigned t = 0; t < extra; ++t) {
    try {
      helpers.emplace_back([&] {
        // A libzip handle must not be used by two threads at once, so each helper opens its own. A
        // failed open is recorded and keeps the other threads from claiming further jobs.
        auto own = open_zip(zip_file);
        if (!own) {
          failure.record(0, own.error());
          return;
        }
        run_jobs(own->get(), jobs, next, failure, stop);
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: this one still does the work
    }
  }
  run_jobs(archive.get(), jobs, next, failure, stop);
  for (auto& helper : helpers)
    helper.join();
  return failure.result();
}

}  // namespace

std::expected<void, std::string> extract_zip(const std::filesystem::path& zip_file,
                                             const std::filesystem::path& folder,
                                             ExtractOptions options) {
  ZipHandle archive = TRY(open_zip(zip_file));
  const std::vector<EntryInfo> entries = TRY(read_entries(archive.get(), zip_file));
  if (options.workers == Workers::InOrder)
    return extract_in_order(archive.get(), entries, folder);
  return extract_parallel(std::move(archive), entries, zip_file, folder, options.parallel_threads,
                          options.stop);
}

}  // namespace launcher
