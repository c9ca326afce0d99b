#pragma once

#include <asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>

#include "deployments/download_progress.hpp"
#include "net/http_client.hpp"

namespace launcher {

inline constexpr const char* kDestinationExists =
    "Destination directory already exists, please delete it before retrying.";
// The page tells a cancelled download from a failed one by this text alone (DOWNLOAD_CANCELLED in
// ui/src/api/commands.ts, whose tests read it from here).
inline constexpr const char* kDownloadCancelled = "Download cancelled";

// How much of the archive's end the first request asks for: enough for the end record with the
// longest comment, the ZIP64 locator and, for most archives, the whole central directory; a longer
// directory takes one more request.
inline constexpr std::uint64_t kArchiveTailSize = std::uint64_t{128} << 10;

struct DownloadSettings {
  std::string deployments_root;  // with its trailing separator; a name is appended as plain text
  // A transfer that receives nothing for this long is abandoned.
  std::chrono::seconds stall_timeout{60};
  // The waits before each new try after the transfer broke off; one try per entry.
  std::array<std::chrono::milliseconds, 3> retry_delays{
      std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
  std::uint64_t archive_tail_size = kArchiveTailSize;
};

// Installs the deployment `name` from the ZIP archive at `url`. The archive streams into
// "<temp>/ornevaldis_launcher??????/tmp.zip", with its progress going to `report`, and is
// extracted while it arrives into a staging folder next to the final one, marked with today's
// LAUNCH; when the whole archive agrees with what was extracted, the folder is put in place under
// its name (otherwise the file is extracted afresh into a new staging folder). Before the first
// byte is written the disk space is checked. The call answers only once the installed files and
// their folder's new name are on the disk, so that a power cut never leaves a deployment folder
// with empty or missing files.
//
// A transfer that breaks off or stalls once the server has answered is taken up again up to three
// times, after the settings' delays, asking only for the rest of the archive where the server
// allows; only then does the call fail with "Error while downloading file". A stop requested
// through `cancel` ends the call with "Download cancelled".
//
// A failure leaves no deployment folder behind, and the temporary folder is removed on every path.
// Both folders it works in are owned by the call while it runs; those that killed calls left are
// swept at the start of the next one. The error is the text the page shows.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> download_deployment(
    HttpClient& http, const DownloadSettings& settings, std::string name, std::string url,
    ProgressReport report, std::stop_token cancel = {});

}  // namespace launcher
