#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_client.hpp"
#include "update/package_installer.hpp"
#include "update/update_prompt.hpp"

namespace launcher {

struct UpdateCheckSettings {
  std::string endpoint;         // manifest URL; empty turns the check off
  std::string public_key;       // Base64 of the minisign public key file
  std::string product_name;     // shown in the question
  std::string current_version;  // semantic version of the running launcher
  std::string target;           // package key in the manifest, e.g. "linux-x86_64"
  std::chrono::milliseconds manifest_timeout = std::chrono::seconds(30);
  std::chrono::seconds download_stall_timeout = std::chrono::seconds(60);
  // A package announced or sent beyond this size is refused and its transfer stopped.
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
};

// A manifest body beyond this size is refused and its transfer stopped.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;

// Whether a package's trusted comment offers `version`: one of its whitespace-separated words is
// "version:" followed by exactly the manifest's version text. The signature covers the comment,
// so an older signed package cannot be offered again under a newer version.
bool trusted_comment_offers(std::string_view trusted_comment, std::string_view version);

// How a check ended without a fault.
enum class UpdateOutcome { Disabled, UpToDate, Declined, Installed };

// The question's title and text for an offered version.
std::string update_question_title(std::string_view product_name);
std::string update_question_text(std::string_view product_name, std::string_view offered,
                                 std::string_view running, std::string_view notes);

// One update check: fetches the manifest, and when it offers a newer version asks the user; on
// "yes" downloads the package, checks its signature and hands it to `installer`. A fault of any
// kind ends the check with its reason, which is never shown to the user. The downloaded package is
// deleted before the check ends.
[[nodiscard]] asio::awaitable<std::expected<UpdateOutcome, std::string>> check_for_update(
    const UpdateCheckSettings& settings, HttpClient& http, UpdatePrompt& prompt,
    PackageInstaller& installer);

// Runs the check in the background on `executor`. When an update has been installed,
// `on_installed` runs (the launcher ends itself there, with status 0); every other ending is
// silent and the launcher runs on.
// The client, the prompt and the installer are kept alive by the check.
void start_update_check(const asio::any_io_executor& executor, UpdateCheckSettings settings,
                        std::shared_ptr<HttpClient> http, std::shared_ptr<UpdatePrompt> prompt,
                        std::shared_ptr<PackageInstaller> installer,
                        std::function<void()> on_installed);

}  // namespace launcher
