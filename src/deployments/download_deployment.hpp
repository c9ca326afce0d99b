#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "core/wire_types.hpp"
#include "net/http_client.hpp"

namespace launcher {

inline constexpr const char* kDestinationExists =
    "Destination directory already exists, please delete it before retrying.";

struct DownloadSettings {
  std::string deployments_root;  // with its trailing separator; a name is appended as plain text
  // A transfer that receives nothing for this long is abandoned.
  std::chrono::seconds stall_timeout{60};
};

// Hears of a download's progress, on the HTTP client's thread, each time the whole per cent rises.
// Returning false stops the download.
using ProgressReport = std::function<bool(const Progress&)>;

// Installs the deployment `name` from the ZIP archive at `url`: streams the archive into
// "<temp>/ornevaldis_launcher??????/tmp.zip", reporting its progress to `report`, marks the new
// folder with today's LAUNCH, extracts it, and only then puts the folder in place under its name.
// A failure leaves no deployment folder behind, and the temporary folder is removed on every path.
// Both folders it works in are owned by the call while it runs; those that killed calls left are
// swept at the start of the next one. The error is the text the page shows.
asio::awaitable<std::expected<void, std::string>> download_deployment(
    HttpClient& http, const DownloadSettings& settings, std::string name, std::string url,
    ProgressReport report);

}  // namespace launcher
