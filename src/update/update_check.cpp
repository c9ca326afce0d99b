/*
 * Runs an update check as one coroutine: it fetches and parses the manifest, compares versions,
 * asks the user, downloads the package to a temporary file, verifies it and passes it to the
 * installer. Each step needs the one before it, and a failure ends the check with a reason. Both
 * transfers stream through callbacks that count bytes and stop at a limit. The background starter
 * owns all that the coroutine refers to and reports only a successful install.
 */
#include "update/update_check.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <fstream>
#include <span>

#include "core/temporary_path.hpp"
#include "core/try.hpp"
#include "core/utf8_path.hpp"
#include "runtime/resume_from_callback.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"

namespace launcher {

namespace {

using CheckResult = std::expected<UpdateOutcome, std::string>;

bool is_success(long status) {
  return status >= 200 && status < 300;
}

// The manifest body, refused once it passes kMaxManifestBytes: the transfer stops there, so a
// host cannot make the launcher hold more than that.
[[nodiscard]] asio::awaitable<std::expected<std::string, std::string>> fetch_manifest(
    HttpClient& http, const UpdateCheckSettings& settings) {
  HttpRequest request;
  request.url = settings.endpoint;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = settings.manifest_timeout;
  std::string body;
  bool too_large = false;
  StreamSink sink{
      .on_head =
          [&too_large](const HttpHead& head) {
            // Refuses on the announced length before any body arrives. The length may be absent,
            // so on_data counts the bytes as well.
            too_large = head.content_length && *head.content_length > kMaxManifestBytes;
            return !too_large;
          },
      .on_data =
          [&body, &too_large](std::span<const char> piece) {
            // The body never grows past the limit, so the subtraction cannot wrap. With 1000000
            // bytes held, a piece of 48576 still fits the limit of 1048576 and one of 48577 is
            // refused.
            too_large = piece.size() > kMaxManifestBytes - body.size();
            if (!too_large)
              body.append(piece.data(), piece.size());
            return !too_large;
          },
  };
  // The sink's callbacks refer to locals of this coroutine, which stay alive in its frame while it
  // waits for the transfer.
  const auto status = co_await http.stream(std::move(request), std::move(sink));
  // Tested before the transfer's own result, so that the reason given is the size and not the stop
  // that the sink asked for.
  if (too_large) {
    co_return std::unexpected("the manifest is larger than " + std::to_string(kMaxManifestBytes) +
                              " bytes");
  }
  if (!status)
    co_return std::unexpected("manifest fetch failed: " + status.error().describe());
  if (!is_success(*status))
    co_return std::unexpected("manifest fetch answered " + status_text(*status));
  co_return std::move(body);
}

// The package into the file `to`, refused once it passes the settings' size limit.
[[nodiscard]] asio::awaitable<std::expected<void, std::string>> download(
    HttpClient& http, const UpdateCheckSettings& settings, const std::string& url,
    const std::filesystem::path& to) {
  // Opened before the request is made, so a file that cannot be created costs no transfer.
  // Truncating drops whatever the file held.
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out)
    co_return std::unexpected("cannot create " + utf8_of(to));
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.stall_timeout = settings.download_stall_timeout;
  const std::uint64_t limit = settings.max_package_bytes;
  std::uint64_t written = 0;
  bool too_large = false;
  StreamSink sink{
      .on_head =
          [&too_large, limit](const HttpHead& head) {
            // Stops at an error status so that the body of an error answer is not taken as package
            // content.
            if (!is_success(head.status))
              return false;
            too_large = head.content_length && *head.content_length > limit;
            return !too_large;
          },
      .on_data =
          [&out, &written, &too_large, limit](std::span<const char> piece) {
            // Comparing with the room left avoids a sum that could overflow; `written` stays at or
            // below `limit`, so the difference cannot wrap. A piece that does not fit is dropped
            // whole, not cut.
            too_large = piece.size() > limit - written;
            if (too_large)
              return false;
            written += piece.size();
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            // A failed write, such as on a full disk, stops the transfer at once.
            return static_cast<bool>(out);
          },
  };
  const auto result = co_await http.stream(std::move(request), std::move(sink));
  // Closing flushes the buffered rest and may itself fail, which the test of `out` further down
  // catches. It also has to come before the caller reads the file back to verify it.
  out.close();
  if (too_large)
    co_return std::unexpected("the package is larger than " + std::to_string(limit) + " bytes");
  if (!result)
    co_return std::unexpected("package download failed: " + result.error().describe());
  if (!is_success(*result))
    co_return std::unexpected("package download answered " + status_text(*result));
  if (!out)
    co_return std::unexpected("cannot write " + utf8_of(to));
  co_return std::expected<void, std::string>{};
}

}  // namespace

// Compares whole words, so "version:1.2.30" does not offer 1.2.3. For the last word `end` is npos:
// substr then stops at the end of the text, and the next search gives npos, which ends the loop.
// An empty or blank comment offers nothing.
bool trusted_comment_offers(std::string_view trusted_comment, std::string_view version) {
  const std::string wanted = "version:" + std::string(version);
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  std::size_t start = trusted_comment.find_first_not_of(kSpace);
  while (start != std::string_view::npos) {
    const std::size_t end = trusted_comment.find_first_of(kSpace, start);
    if (trusted_comment.substr(start, end - start) == wanted)
      return true;
    start = trusted_comment.find_first_not_of(kSpace, end);
  }
  return false;
}

std::string update_question_title(std::string_view product_name) {
  return "A new version of " + std::string(product_name) + " is available! ";
}

std::string update_question_text(std::string_view product_name, std::string_view offered,
                                 std::string_view running, std::string_view notes) {
  return std::string(product_name) + " " + std::string(offered) + " is now available -- you have " +
         std::string(running) + ".\n\nWould you like to install it now?\n\nRelease Notes:\n" +
         std::string(notes);
}

// The settings, client, prompt and installer are held by reference across every wait, so the
// caller must keep them alive until the coroutine has finished.
asio::awaitable<CheckResult> check_for_update(const UpdateCheckSettings& settings, HttpClient& http,
                                              UpdatePrompt& prompt, PackageInstaller& installer) {
  // Comes first, so a launcher with the check turned off needs neither a valid version nor a key,
  // and this ending counts as a success.
  if (settings.endpoint.empty())
    co_return UpdateOutcome::Disabled;
  const auto running = SemVer::parse(settings.current_version);
  if (!running)
    co_return std::unexpected("the running version is not a semantic version");
  // Without a usable key no package could ever be installed, so the user is not asked either.
  const MinisignPublicKey key = CO_TRY(parse_minisign_public_key(settings.public_key));

  const auto fetched_manifest = co_await fetch_manifest(http, settings);
  const std::string body = CO_TRY(fetched_manifest);
  const UpdateManifest manifest = CO_TRY(parse_update_manifest(body, settings.target));
  // Only a strictly newer version goes on, so an older manifest cannot lead to a downgrade. Build
  // metadata does not count: 1.2.0+5 is no update for 1.2.0.
  if (!(manifest.version > *running))
    co_return UpdateOutcome::UpToDate;

  // The coroutine waits for the answer without holding a worker thread.
  const bool accepted = co_await resume_from_callback<void(bool)>([&](auto resume) {
    prompt.ask(update_question_title(settings.product_name),
               update_question_text(settings.product_name, manifest.version_text,
                                    settings.current_version, manifest.notes.value_or("")),
               std::move(resume));
  });
  if (!accepted)
    co_return UpdateOutcome::Declined;

  // Reserved only after the user has agreed. The file lasts as long as this object, so an
  // installer must have taken what it needs from the archive by the time install returns.
  const TemporaryPath package =
      CO_TRY(TemporaryPath::reserve_file_name("ornevaldis-update-", ".zip"));
  const auto fetched = co_await download(http, settings, manifest.package.url, package.path());
  CO_TRY(fetched);
  // Must come before the installer sees the file. The comment it returns is covered by the
  // signature, which lets the next step hold the manifest's version against what the signer wrote.
  const auto verified = verify_minisign(key, manifest.package.signature, package.path());
  if (!verified)
    co_return std::unexpected("package rejected: " + verified.error());
  // A validly signed package of another release must not be installed in this one's name.
  if (!trusted_comment_offers(*verified, manifest.version_text)) {
    co_return std::unexpected("package rejected: its trusted comment does not name version " +
                              manifest.version_text);
  }
  // Success can mean no more than that the installation is under way: MsiexecInstaller returns as
  // soon as msiexec has started.
  if (auto installed = installer.install(package.path()); !installed) {
    co_return std::unexpected("install failed: " + installed.error());
  }
  co_return UpdateOutcome::Installed;
}

void start_update_check(const asio::any_io_executor& executor, UpdateCheckSettings settings,
                        std::shared_ptr<HttpClient> http, std::shared_ptr<UpdatePrompt> prompt,
                        std::shared_ptr<PackageInstaller> installer,
                        std::function<void()> on_installed) {
  // The lambda's captures own the settings and the shared objects. co_spawn keeps the lambda until
  // its coroutine ends, so the references passed to check_for_update stay valid throughout.
  asio::co_spawn(
      executor,
      [settings = std::move(settings), http = std::move(http), prompt = std::move(prompt),
       installer = std::move(installer),
       on_installed = std::move(on_installed)]() -> asio::awaitable<void> {
        const auto result = co_await check_for_update(settings, *http, *prompt, *installer);
        // A failure's reason is dropped here, and an empty on_installed is allowed: the check then
        // ends without a call.
        if (result && *result == UpdateOutcome::Installed && on_installed)
          on_installed();
      },
      asio::detached);
}

}  // namespace launcher
