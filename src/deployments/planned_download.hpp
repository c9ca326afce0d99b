#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "deployments/archive_receiver.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/download_deployment.hpp"
#include "deployments/download_progress.hpp"
#include "deployments/work_folder.hpp"
#include "net/http_client.hpp"

namespace launcher {

struct PlannedDownloadSettings {
  std::chrono::seconds stall_timeout{60};
  // The waits before each new try of a range that broke off; one try per entry.
  std::span<const std::chrono::milliseconds> retry_delays;
  std::uint64_t tail_size = kArchiveTailSize;  // what the first request asks for
};

struct PlannedDownload {
  enum class Outcome {
    Installed,      // `staging` holds the whole deployment, checked
    WholeArriving,  // the server answered the first request with the whole archive: `receiver`
                    // took it, and `first` is how that transfer ended
    WholeNeeded,    // the archive must come whole, for `reason`; nothing of this try is kept
  };
  Outcome outcome = Outcome::WholeNeeded;
  // Installed: the deployment. WholeNeeded: the staging folder this try had made, if it got that
  // far, for the whole download to take over (its launch date is recorded, its files are not kept).
  std::optional<WorkFolder> staging;
  std::optional<StreamResult> first;
  std::string reason;
  // WholeNeeded: how far the page was told the download had come, for the whole one to go on from.
  std::optional<DownloadProgress> progress;
};

// Installs the archive at `url` from what is not on the disk already. The first request asks for
// the archive's tail (its end record and central directory); a server that answers it with the
// whole archive gets it installed as before, through `receiver`. Otherwise the directory plans the
// installation (archive/plan/install_plan.hpp), unless no installed deployment holds any of its
// files and its entries carry their sizes in their local headers (the streamed download of the
// whole archive is then as fast, on one connection): each file that an installed deployment holds
// at the same path, with the same size and CRC-32, is copied from there into a staging folder, and
// the rest comes in single-range requests (four at most at a time, each asking for adjacent
// entries together, each for the archive of the first answer's validator), written at their place
// in `tmp_zip` and decoded by the decoding threads as each range is in. Progress goes to `report`
// over the archive's whole size, a copied file counting for its bytes in the archive.
//
// Anything that would mix two archives or that the plan cannot vouch for (no validator, a range
// answered with other bytes or with the whole archive, a copy that fails, an entry that does not
// decode as the directory says) answers WholeNeeded with the reason, having removed what it
// wrote. The error is a failure of the download itself: cancelled, a range that still breaks off
// after its tries, the page that cannot be told of the progress, a file that cannot be written.
[[nodiscard]] asio::awaitable<std::expected<PlannedDownload, std::string>> download_planned(
    HttpClient& http, const PlannedDownloadSettings& settings, const DeploymentPlace& place,
    const std::string& url, const std::filesystem::path& tmp_zip, ArchiveReceiver& receiver,
    const ProgressReport& report, const std::stop_token& cancel);

}  // namespace launcher
