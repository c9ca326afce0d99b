#include "deployments/download_deployment.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "archive/extract_zip.hpp"
#include "core/console.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/dir_exists.hpp"
#include "deployments/download_progress.hpp"
#include "deployments/launch_marker.hpp"
#include "deployments/work_folder.hpp"
#include "platform/output_file.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDownloadFailed = "Error while downloading file";
constexpr const char* kWriteFailed = "Error while writing to file";

// What the HTTP client's thread does with the response: every piece goes to tmp.zip first, then,
// when the rounded percentage rose, to the caller's report and to standard output.
class ArchiveReceiver {
 public:
  ArchiveReceiver(const ProgressReport& report, fs::path tmp_zip)
      : report_(report), tmp_zip_(std::move(tmp_zip)) {}

  StreamSink sink() {
    return {.on_head = [this](const HttpHead& head) { return on_head(head); },
            .on_data = [this](std::span<const char> piece) { return on_data(piece); }};
  }

  bool head_seen() const { return head_seen_; }
  // Set when the receiver itself stopped the transfer.
  const std::optional<std::string>& failure() const { return failure_; }

  std::expected<void, std::string> close_file() {
    if (auto closed = file_.close(); !closed)
      return std::unexpected(std::string(kWriteFailed));
    return {};
  }

 private:
  bool stop(std::string text) {
    failure_ = std::move(text);
    return false;
  }

  bool on_head(const HttpHead& head) {
    head_seen_ = true;
    if (!head.content_length) {
      return stop("The server's response has no Content-Length: the archive size is unknown");
    }
    auto file = OutputFile::create(tmp_zip_);
    if (!file)
      return stop(fmt::format("Cannot create {}: {}", utf8_of(tmp_zip_), file.error()));
    file_ = std::move(*file);
    progress_.emplace(*head.content_length);
    print_line(fmt::format("Downloading {} bytes in {}", *head.content_length, utf8_of(tmp_zip_)));
    return true;
  }

  bool on_data(std::span<const char> piece) {
    if (!file_.write(piece.data(), piece.size()))
      return stop(kWriteFailed);
    const auto event = progress_->add(piece.size());
    if (!event)
      return true;
    if (!report_(*event)) {
      return stop("Cannot send the download progress to the page");
    }
    print_line(fmt::format("{}/{}/{}", event->downloaded, event->total, event->percent));
    return true;
  }

  const ProgressReport& report_;
  fs::path tmp_zip_;
  OutputFile file_;
  std::optional<DownloadProgress> progress_;
  bool head_seen_ = false;
  std::optional<std::string> failure_;
};

asio::awaitable<std::expected<void, std::string>> receive_archive(HttpClient& http,
                                                                  const ProgressReport& report,
                                                                  const std::string& url,
                                                                  const fs::path& tmp_zip,
                                                                  std::chrono::seconds stall) {
  ArchiveReceiver receiver(report, tmp_zip);
  HttpRequest request;
  request.url = url;
  request.stall_timeout = stall;
  const auto result = co_await http.stream(std::move(request), receiver.sink());
  if (receiver.failure())
    co_return std::unexpected(*receiver.failure());
  if (!result) {
    if (result.error().timed_out || receiver.head_seen())
      co_return std::unexpected(kDownloadFailed);
    co_return std::unexpected(result.error().describe());
  }
  co_return receiver.close_file();
}

// A folder next to the final one, so that moving it into place is a rename. When the deployments
// root is missing (a machine that never installed anything), that is reported and the root is
// made, so that the installation goes on with its LAUNCH like any other.
std::expected<WorkFolder, std::string> create_staging_folder(const std::string& root,
                                                             const std::string& name,
                                                             const std::string& folder_text) {
  const auto prefix = staging_folder_prefix(name);
  const fs::path parent = path_from_utf8(root);
  auto staging = WorkFolder::create(parent, prefix);
  if (staging)
    return staging;
  print_line(
      fmt::format("Erreur lors de la création du dossier {}, {}", folder_text, staging.error()));
  std::error_code error;
  fs::create_directories(parent, error);
  staging = WorkFolder::create(parent, prefix);
  if (!staging) {
    return std::unexpected(
        fmt::format("Cannot create a folder to install {} in: {}", folder_text, staging.error()));
  }
  return staging;
}

std::expected<void, std::string> install_archive(const std::string& root, const std::string& name,
                                                 const fs::path& tmp_zip) {
  const std::string folder_text = deployment_folder_text(root, name);
  print_line("creating deployment directory " + folder_text);
  auto staging = TRY(create_staging_folder(root, name, folder_text));

  // It writes its own lines, naming the final folder; the installation goes on whatever happens.
  (void)record_launch_date(staging.path(), deployment_folder(root, name));
  TRY(extract_zip(tmp_zip, staging.path(), {.workers = Workers::Parallel}));
  // Dropping `staging` on any failure removes it with what was extracted.
  const auto error = staging.move_to(deployment_folder(root, name));
  if (!error)
    return {};
  if (dir_exists(folder_text))
    return std::unexpected(std::string(kDestinationExists));
  return std::unexpected(fmt::format("Cannot put {} in place: {}", folder_text, error.message()));
}

// What killed downloads left: temporary folders and staging folders that no live process owns.
void sweep_abandoned_downloads(const std::string& root) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (!error)
    sweep_abandoned_work_folders(temp, is_temporary_folder_name);
  sweep_abandoned_work_folders(path_from_utf8(root), is_staging_folder_name);
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> download_deployment(
    HttpClient& http, const DownloadSettings& settings, std::string name, std::string url,
    ProgressReport report) {
  print_line(fmt::format("Downloading deployment {} to {}", name, url));
  // The empty name would make the deployments root itself the destination.
  if (name.empty())
    co_return std::unexpected(std::string(kDestinationExists));
  CO_TRY(check_deployment_name(name));
  if (dir_exists(deployment_folder_text(settings.deployments_root, name))) {
    co_return std::unexpected(std::string(kDestinationExists));
  }

  sweep_abandoned_downloads(settings.deployments_root);
  std::error_code error;
  const fs::path temp_parent = fs::temp_directory_path(error);
  if (error)
    co_return std::unexpected("Cannot find the temporary folder: " + error.message());
  auto temp = WorkFolder::create(temp_parent, kTemporaryFolderPrefix);
  if (!temp)
    co_return std::unexpected("Cannot create a temporary folder: " + temp.error());
  const fs::path tmp_zip = temp->path() / "tmp.zip";
  auto received = co_await receive_archive(http, report, url, tmp_zip, settings.stall_timeout);
  if (!received)
    co_return received;
  auto installed = install_archive(settings.deployments_root, name, tmp_zip);
  if (!installed)
    co_return installed;
  print_line("Done");
  co_return std::expected<void, std::string>{};
}

}  // namespace launcher
