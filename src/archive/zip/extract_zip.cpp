#include "archive/zip/extract_zip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/zip/entry_name.hpp"
#include "archive/zip/entry_writer.hpp"
#include "archive/zip/file_name_key.hpp"
#include "archive/zip/folder_maker.hpp"
#include "archive/zip/zip_reader.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "platform/held_file_retry.hpp"
#include "platform/name_case.hpp"

namespace launcher {

namespace {

using Result = std::expected<void, std::string>;

[[nodiscard]] std::expected<EntryTarget, std::string> checked_target(const EntryInfo& entry) {
  if (entry.name_holds_nul)
    return std::unexpected(std::string(kInvalidFilePath));
  return check_entry_name(entry.name);
}

std::filesystem::path file_target(const std::filesystem::path& folder, const EntryTarget& target) {
  return folder / path_from_utf8(target.relative);
}

[[nodiscard]] Result extract_in_order(ZipArchive& archive, const std::filesystem::path& folder) {
  FolderMaker folders(folder);
  EntryBuffers buffers;
  return archive.for_each_entry([&](const EntryInfo& entry) -> Result {
    const auto target = TRY(checked_target(entry));
    if (target.is_folder)
      return folders.ensure(target.relative);
    TRY(check_entry_supported(entry));
    TRY(folders.ensure(parent_of(target.relative)));
    return write_entry(&archive, entry, file_target(folder, target), buffers);
  });
}

// A file entry to write, small enough that a list of them stays small for any archive: the rest
// is read again from its central record when its turn comes.
struct FileJob {
  std::uint64_t record_offset = 0;
  std::uint64_t size = 0;
  std::uint64_t index = 0;      // its place in the central directory
  std::uint64_t name_hash = 0;  // of its name's key (file_name_key.hpp)
};

// The first failure in central-directory order among those the threads met.
class FirstFailure {
 public:
  void record(std::uint64_t index, std::string text) {
    std::lock_guard lock(mutex_);
    if (!failure_ || index < failure_->first)
      failure_.emplace(index, std::move(text));
    stop_.store(true, std::memory_order_relaxed);
  }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  [[nodiscard]] Result result() const {
    if (failure_)
      return std::unexpected(failure_->second);
    return {};
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::optional<std::pair<std::uint64_t, std::string>> failure_;
};

[[nodiscard]] Result write_job(ZipArchive& archive, const FileJob& job,
                               const std::filesystem::path& folder, EntryBuffers& buffers) {
  const auto entry = TRY(archive.entry_at(job.record_offset, job.index));
  const auto target = TRY(checked_target(entry));
  return write_entry(&archive, entry, file_target(folder, target), buffers);
}

void run_jobs(ZipArchive& archive, const std::vector<FileJob>& jobs,
              const std::filesystem::path& folder, std::atomic<std::size_t>& next,
              FirstFailure& failure, const std::stop_token& stop) {
  const HeldFileWaitsStopOn waits(stop);
  EntryBuffers buffers;
  while (!failure.stopped()) {
    const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= jobs.size())
      return;
    if (stop.stop_requested()) {
      failure.record(0, "The extraction was stopped");
      return;
    }
    if (auto written = write_job(archive, jobs[i], folder, buffers); !written)
      failure.record(jobs[i].index, std::move(written.error()));
  }
}

// Drops every job whose name a later entry takes again (as the later one is what would remain):
// jobs of one hash are compared on their names' keys, read again from their records.
[[nodiscard]] Result drop_namesakes(ZipArchive& archive, std::vector<FileJob>& jobs,
                                    bool folds_case) {
  std::ranges::sort(jobs, [](const FileJob& a, const FileJob& b) {
    return a.name_hash != b.name_hash ? a.name_hash < b.name_hash : a.index < b.index;
  });
  constexpr std::uint64_t kDropped = ~std::uint64_t{0};
  for (std::size_t first = 0; first < jobs.size();) {
    std::size_t last = first + 1;
    while (last < jobs.size() && jobs[last].name_hash == jobs[first].name_hash)
      ++last;
    if (last - first > 1) {
      std::vector<std::pair<std::string, std::size_t>> keys;  // key, job; by index within a key
      for (std::size_t i = first; i < last; ++i) {
        const auto entry = TRY(archive.entry_at(jobs[i].record_offset, jobs[i].index));
        keys.emplace_back(file_name_key(TRY(checked_target(entry)).relative, folds_case), i);
      }
      std::ranges::stable_sort(keys, {}, &std::pair<std::string, std::size_t>::first);
      for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        if (keys[k].first == keys[k + 1].first)
          jobs[keys[k].second].record_offset = kDropped;
      }
    }
    first = last;
  }
  std::erase_if(jobs, [](const FileJob& job) { return job.record_offset == kDropped; });
  return {};
}

// Checks every entry before anything is written, then creates the folders and lists the files
// to write, largest first; the list holds a few words per file and nothing else grows with the
// archive.
[[nodiscard]] std::expected<std::vector<FileJob>, std::string> plan_file_jobs(
    ZipArchive& archive, const std::filesystem::path& folder) {
  TRY(archive.for_each_entry([](const EntryInfo& entry) -> Result {
    const auto target = TRY(checked_target(entry));
    if (!target.is_folder)
      TRY(check_entry_supported(entry));
    return {};
  }));

  // Folders first, on this thread, so the workers only create files.
  FolderMaker folders(folder);
  TRY(folders.ensure({}));
  const bool folds_case = folder_folds_case(folder);
  std::vector<FileJob> jobs;
  TRY(archive.for_each_entry([&](const EntryInfo& entry) -> Result {
    const auto target = TRY(checked_target(entry));
    TRY(folders.ensure(target.is_folder ? target.relative : parent_of(target.relative)));
    if (!target.is_folder) {
      jobs.push_back({.record_offset = entry.record_offset,
                      .size = entry.size,
                      .index = entry.index,
                      .name_hash = file_name_hash(target.relative, folds_case)});
    }
    return {};
  }));
  TRY(drop_namesakes(archive, jobs, folds_case));
  std::ranges::sort(jobs, [](const FileJob& a, const FileJob& b) {
    return a.size != b.size ? a.size > b.size : a.index < b.index;
  });
  jobs.shrink_to_fit();
  return jobs;
}

[[nodiscard]] Result extract_parallel(ZipArchive& archive, const std::filesystem::path& folder,
                                      unsigned threads, const std::stop_token& stop) {
  const std::vector<FileJob> jobs = TRY(plan_file_jobs(archive, folder));

  std::atomic<std::size_t> next{0};
  FirstFailure failure;
  std::vector<std::thread> helpers;
  const unsigned extra = std::min<std::size_t>(threads > 0 ? threads - 1 : 0, jobs.size());
  for (unsigned t = 0; t < extra; ++t) {
    try {
      helpers.emplace_back([&] {
        // A handle of its own: a few kilobytes, whatever the archive holds.
        auto own = archive.reopen();
        if (!own) {
          failure.record(0, own.error());
          return;
        }
        run_jobs(**own, jobs, folder, next, failure, stop);
      });
    } catch (const std::system_error&) {
      break;  // fewer threads: this one still does the work
    }
  }
  run_jobs(archive, jobs, folder, next, failure, stop);
  for (auto& helper : helpers)
    helper.join();
  return failure.result();
}

}  // namespace

std::expected<void, std::string> extract_zip(const std::filesystem::path& zip_file,
                                             const std::filesystem::path& folder,
                                             const ExtractOptions& options) {
  const ZipHandle archive = TRY(open_zip(zip_file));
  if (options.workers == Workers::InOrder)
    return extract_in_order(*archive, folder);
  return extract_parallel(*archive, folder, options.parallel_threads, options.stop);
}

}  // namespace launcher
