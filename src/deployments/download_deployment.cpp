#include "deployments/download_deployment.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "archive/zip/extract_zip.hpp"
#include "core/console.hpp"
#include "core/try.hpp"
#include "deployments/archive_receiver.hpp"
#include "deployments/cancellable_wait.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/dir_exists.hpp"
#include "deployments/planned_download.hpp"
#include "deployments/work_folder.hpp"
#include "platform/disk_flush.hpp"
#include "platform/held_file_retry.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadFailed = "Error while downloading file";

// Gets the whole archive into tmp.zip (and through the streamed extraction), taking the transfer
// up again after a break as the settings allow.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> receive_archive(
    HttpClient& http, const DownloadSettings& settings, const std::string& url,
    ArchiveReceiver& receiver, const std::stop_token& cancel,
    std::optional<StreamResult> first = std::nullopt) {
  for (std::size_t retry = 0;; ++retry) {
    StreamResult result;
    if (retry == 0 && first) {
      result = std::move(*first);
    } else {
      HttpRequest request;
      request.url = url;
      request.stall_timeout = settings.stall_timeout;
      request.stop = cancel;
      receiver.prepare(request);
      result = co_await http.stream(std::move(request), receiver.sink());
    }
    if (cancel.stop_requested())
      co_return std::unexpected(std::string(kDownloadCancelled));
    if (const auto& failure = receiver.failure())
      co_return std::unexpected(*failure);
    if (result && receiver.complete())
      co_return std::expected<void, std::string>{};
    // No answer at all: the server is not there, and trying again will not change that.
    if (!receiver.head_seen()) {
      co_return std::unexpected(result.has_value() || result.error().timed_out
                                    ? std::string(kDownloadFailed)
                                    : result.error().describe());
    }
    if (retry == settings.retry_delays.size())
      co_return std::unexpected(std::string(kDownloadFailed));
    const auto delay = settings.retry_delays[retry];
    print_line(fmt::format(
        "The download broke off after {} bytes ({}): trying again in {} ms", receiver.received(),
        result ? std::string("the body ended early") : result.error().describe(), delay.count()));
    co_await wait_unless_cancelled(delay, cancel);
    if (cancel.stop_requested())
      co_return std::unexpected(std::string(kDownloadCancelled));
  }
}

std::string not_on_disk(const std::string& folder_text, const std::string& error) {
  return fmt::format("Cannot write {} to the disk: {}", folder_text, error);
}

// Puts the staging folder in place under the deployment's name, for good: its files are on the
// disk before the rename, and the rename is before the call answers. A power cut then leaves the
// staging folder (swept by the next download) or the whole deployment, never a folder that looks
// installed and holds empty or missing files.
[[nodiscard]] std::expected<void, std::string> move_into_place(WorkFolder& staging,
                                                               const DeploymentPlace& place) {
  const std::string& folder_text = place.folder_text;
  if (auto flushed = flush_tree(staging.path()); !flushed)
    return std::unexpected(not_on_disk(folder_text, flushed.error()));
  const fs::path& folder = place.folder;
  if (const auto error = staging.move_to(folder)) {
    if (dir_exists(folder_text))
      return std::unexpected(std::string(kDestinationExists));
    return std::unexpected(fmt::format("Cannot put {} in place: {}", folder_text, error.message()));
  }
  if (auto flushed = flush_folder(place.root_folder); !flushed) {
    // Whether the rename would outlive a power cut is unknown: the deployment is not installed.
    (void)remove_tree(folder);
    return std::unexpected(not_on_disk(folder_text, flushed.error()));
  }
  return {};
}

// Finishes the installation of the complete archive: what was extracted while it arrived, if the
// central directory agrees with it, else the whole file afresh in a new staging folder.
[[nodiscard]] std::expected<void, std::string> install_archive(ArchiveReceiver& receiver,
                                                               const DeploymentPlace& place,
                                                               const fs::path& tmp_zip,
                                                               const std::stop_token& cancel) {
  const HeldFileWaitsStopOn waits(cancel);
  const auto streamed = TRY(receiver.extraction().finish(receiver.received()));
  // Dropping a staging folder on any failure removes it with what was extracted.
  WorkFolder staging = receiver.take_staging();
  if (streamed.outcome == StreamedZipResult::Outcome::FallBack) {
    print_line("Extracting the archive again from the file: " + streamed.reason);
    staging = TRY(replace_staging_folder(std::move(staging), place));
    TRY(extract_zip(tmp_zip, staging.path(), {.workers = Workers::Parallel, .stop = cancel}));
  }
  if (cancel.stop_requested())
    return std::unexpected(std::string(kDownloadCancelled));
  receiver.drop_archive();
  return move_into_place(staging, place);
}

// What killed downloads left: temporary folders and staging folders that no live process owns.
void sweep_abandoned_downloads(const fs::path& root, const std::stop_token& cancel) {
  const HeldFileWaitsStopOn waits(cancel);
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (!error)
    sweep_abandoned_work_folders(temp, is_temporary_folder_name);
  sweep_abandoned_work_folders(root, is_staging_folder_name);
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> download_deployment(
    HttpClient& http, const DownloadSettings& settings, std::string name, std::string url,
    ProgressReport report, std::stop_token cancel) {
  print_line(fmt::format("Downloading deployment {} to {}", name, url));
  // The empty name would make the deployments root itself the destination.
  if (name.empty())
    co_return std::unexpected(std::string(kDestinationExists));
  // The one place the name becomes its folders; every step below is handed it.
  const auto checked = deployment_place(settings.deployments_root, name);
  if (!checked)
    co_return std::unexpected(checked.error());
  const DeploymentPlace& place = *checked;
  if (dir_exists(place.folder_text)) {
    co_return std::unexpected(std::string(kDestinationExists));
  }

  sweep_abandoned_downloads(place.root_folder, cancel);
  std::error_code error;
  const fs::path temp_parent = fs::temp_directory_path(error);
  if (error)
    co_return std::unexpected("Cannot find the temporary folder: " + error.message());
  auto temp = WorkFolder::create(temp_parent, kTemporaryFolderPrefix);
  if (!temp)
    co_return std::unexpected("Cannot create a temporary folder: " + temp.error());
  const fs::path tmp_zip = temp->path() / "tmp.zip";
  // Declared after `temp`: its staging folder and extraction end before the temporary folder goes.
  ArchiveReceiver receiver({.deployment = place, .tmp_zip = tmp_zip}, report, cancel);
  // A named object: download_planned() keeps a reference to it across its suspensions.
  const PlannedDownloadSettings planned_settings{.stall_timeout = settings.stall_timeout,
                                                 .retry_delays = settings.retry_delays,
                                                 .tail_size = settings.archive_tail_size};
  auto planned = co_await download_planned(http, planned_settings, place, url, tmp_zip, receiver,
                                           report, cancel);
  if (!planned)
    co_return std::unexpected(std::move(planned.error()));
  if (planned->outcome == PlannedDownload::Outcome::Installed) {
    // download_planned() hands a staging folder over with every Installed.
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
    if (auto placed = move_into_place(*planned->staging, place); !placed)
      co_return placed;
    print_line("Done");
    co_return std::expected<void, std::string>{};
  }
  std::optional<StreamResult> first;
  if (planned->outcome == PlannedDownload::Outcome::WholeArriving) {
    first = std::move(planned->first);
  } else {
    print_line("Downloading the whole archive: " + planned->reason);
    if (auto& progress = planned->progress; progress.has_value())
      receiver.adopt_progress(std::move(*progress));
    if (auto& staging = planned->staging; staging.has_value())
      receiver.adopt_staging(std::move(*staging));
  }
  auto received = co_await receive_archive(http, settings, url, receiver, cancel, std::move(first));
  if (!received)
    co_return received;
  auto installed = install_archive(receiver, place, tmp_zip, cancel);
  if (!installed) {
    co_return std::unexpected(cancel.stop_requested() ? std::string(kDownloadCancelled)
                                                      : std::move(installed.error()));
  }
  print_line("Done");
  co_return std::expected<void, std::string>{};
}

}  // namespace launcher
