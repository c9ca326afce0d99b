#include "deployments/archive_receiver.hpp"

#include <fmt/format.h>

#include <system_error>

#include "core/console.hpp"
#include "core/utf8_path.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/install_room.hpp"
#include "deployments/launch_marker.hpp"
#include "deployments/range_headers.hpp"
#include "platform/file_tree.hpp"
#include "platform/held_file_retry.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWriteFailed = "Error while writing to file";

}  // namespace

std::expected<WorkFolder, std::string> create_staging_folder(const DeploymentPlace& place) {
  const std::string& folder_text = place.folder_text;
  print_line("creating deployment directory " + folder_text);
  const std::string& prefix = place.staging_prefix;
  const fs::path& parent = place.root_folder;
  auto staging = WorkFolder::create(parent, prefix);
  if (!staging) {
    print_line(
        fmt::format("Erreur lors de la création du dossier {}, {}", folder_text, staging.error()));
    (void)make_folders(parent);
    staging = WorkFolder::create(parent, prefix);
    if (!staging) {
      return std::unexpected(
          fmt::format("Cannot create a folder to install {} in: {}", folder_text, staging.error()));
    }
  }
  // It writes its own lines, naming the final folder; the installation goes on whatever happens.
  (void)record_launch_date(staging->path(), place.folder);
  return staging;
}

std::expected<WorkFolder, std::string> replace_staging_folder(WorkFolder used,
                                                              const DeploymentPlace& place) {
  auto fresh = WorkFolder::create(place.root_folder, place.staging_prefix);
  if (!fresh) {
    return std::unexpected(fmt::format("Cannot create a folder to install {} in: {}",
                                       place.folder_text, fresh.error()));
  }
  // The launch date was recorded once, for this download; a LAUNCH of the archive that the
  // streamed work wrote over it is written again by the extraction from the file.
  std::error_code ignored;
  fs::rename(used.path() / kLaunchMarker, fresh->path() / kLaunchMarker, ignored);
  return fresh;  // `used` goes with what was streamed into it
}

ArchiveReceiver::ArchiveReceiver(Place place, const ProgressReport& report, std::stop_token cancel)
    : place_(std::move(place)), report_(report), cancel_(std::move(cancel)) {}

StreamSink ArchiveReceiver::sink() {
  return {.on_head =
              [this](const HttpHead& head) {
                const HeldFileWaitsStopOn waits(cancel_);
                return on_head(head);
              },
          .on_data =
              [this](std::span<const char> piece) {
                const HeldFileWaitsStopOn waits(cancel_);
                return on_data(piece);
              }};
}

void ArchiveReceiver::adopt_progress(DownloadProgress progress) {
  progress_.emplace(std::move(progress));
}

void ArchiveReceiver::adopt_staging(WorkFolder staging) {
  adopted_.emplace(std::move(staging));
}

void ArchiveReceiver::prepare(HttpRequest& request) const {
  if (received_ == 0 || !validator_)
    return;
  request.headers.emplace_back("Range", fmt::format("bytes={}-", received_));
  request.headers.emplace_back("If-Range", *validator_);
}

WorkFolder ArchiveReceiver::take_staging() {
  extraction_.reset();
  // Called once the archive is complete, so after on_head() made the staging folder.
  WorkFolder staging = std::move(*staging_);  // NOLINT(bugprone-unchecked-optional-access)
  staging_.reset();
  return staging;
}

void ArchiveReceiver::drop_archive() {
  extraction_.reset();
  (void)file_.close();
  // A file that cannot go now goes with the temporary folder at the end of the call.
  (void)retry_while_held("removing " + utf8_of(place_.tmp_zip), [&] {
    std::error_code error;
    fs::remove(place_.tmp_zip, error);
    return error;
  });
}

bool ArchiveReceiver::stop(std::string text) {
  failure_ = std::move(text);
  return false;
}

// A 206 that sends exactly the rest of the file, and says so in its Content-Length if it has one.
bool ArchiveReceiver::continues(const HttpHead& head) const {
  if (head.status != 206 || received_ == 0)
    return false;
  const auto range_text = find_header(head.headers, "Content-Range");
  const auto range = range_text ? parse_content_range(*range_text) : std::nullopt;
  return range && range->first == received_ && range->total == total_ &&
         range->last + 1 == total_ &&
         (!head.content_length || *head.content_length == total_ - received_);
}

bool ArchiveReceiver::on_head(const HttpHead& head) {
  const bool first = !head_seen_;
  head_seen_ = true;
  if (!first && continues(head)) {
    print_line(fmt::format("Resuming the download at byte {} of {}", received_, total_));
    return true;
  }
  // A 206 that does not continue the file would mix two archives: this try fails, the next asks
  // for the whole archive again.
  if (head.status == 206) {
    validator_.reset();
    return false;
  }
  return start(head);
}

// The archive from its first byte: on the first response, and again whenever the server sends it
// whole after a break (it has no ranges, or the archive changed).
bool ArchiveReceiver::start(const HttpHead& head) {
  if (!head.content_length) {
    return stop("The server's response has no Content-Length: the archive size is unknown");
  }
  // What an earlier try began is dropped first: its reader, then its folder, then its handle on
  // tmp.zip, which Windows would not let the new one share.
  extraction_.reset();
  staging_.reset();
  (void)file_.close();
  total_ = *head.content_length;
  received_ = 0;
  validator_ = validator_of(head.headers);

  // Never flushed: tmp.zip is removed before the installed files are.
  auto file = OutputFile::create(place_.tmp_zip, 0, OutputFile::WriteBack::Lazy);
  if (!file)
    return stop(fmt::format("Cannot create {}: {}", utf8_of(place_.tmp_zip), file.error()));
  file_ = std::move(*file);
  print_line(fmt::format("Downloading {} bytes in {}", total_, utf8_of(place_.tmp_zip)));
  // An adopted folder is replaced before the room is measured, so that what it held counts as free.
  std::optional<WorkFolder> replaced;
  if (adopted_) {
    auto fresh = replace_staging_folder(std::move(*adopted_), place_.deployment);
    adopted_.reset();
    if (!fresh)
      return stop(std::move(fresh.error()));
    replaced.emplace(std::move(*fresh));
  }
  if (auto room = check_install_room(place_.deployment.name, place_.tmp_zip.parent_path(),
                                     place_.deployment.root_folder, total_);
      !room) {
    return stop(std::move(room.error()));
  }
  if (replaced) {
    staging_.emplace(std::move(*replaced));
  } else {
    auto staging = create_staging_folder(place_.deployment);
    if (!staging)
      return stop(std::move(staging.error()));
    staging_.emplace(std::move(*staging));
  }
  extraction_ = std::make_unique<StreamedExtraction>(place_.tmp_zip, staging_->path(), cancel_);
  started_ = true;
  if (progress_)
    progress_->start_over(total_);
  else
    progress_.emplace(total_);
  return true;
}

bool ArchiveReceiver::on_data(std::span<const char> piece) {
  // A response longer than it announced (past its range, or past its Content-Length) is not
  // trusted with the bytes it already gave either: nothing more is written, tmp.zip never grows
  // past the total, and the next try asks for the whole archive again.
  if (piece.size() > total_ - received_) {
    print_line(fmt::format("The server sent more than the {} bytes it announced", total_));
    validator_.reset();
    return false;
  }
  if (!file_.write(piece.data(), piece.size()))
    return stop(kWriteFailed);
  received_ += piece.size();
  extraction_->arrived(received_);
  if (auto failed = extraction_->failure())
    return stop(std::move(*failed));
  // on_head() made the progress before the transfer let any data through.
  // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
  const auto event = progress_->add(piece.size(), received_);
  if (!event)
    return true;
  if (!report_(*event)) {
    return stop("Cannot send the download progress to the page");
  }
  print_line(fmt::format("{}/{}/{}", event->downloaded, event->total, event->percent));
  return true;
}

}  // namespace launcher
