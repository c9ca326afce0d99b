#include "update/update_check.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <fstream>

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

asio::awaitable<std::expected<void, std::string>> download(HttpClient& http,
                                                           const UpdateCheckSettings& settings,
                                                           const std::string& url,
                                                           const std::filesystem::path& to) {
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out)
    co_return std::unexpected("cannot create " + utf8_of(to));
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.stall_timeout = settings.download_stall_timeout;
  StreamSink sink{
      .on_head = [](const HttpHead& head) { return is_success(head.status); },
      .on_data =
          [&out](std::span<const char> piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            return static_cast<bool>(out);
          },
  };
  const auto result = co_await http.stream(std::move(request), std::move(sink));
  out.close();
  if (!result)
    co_return std::unexpected("package download failed: " + result.error().describe());
  if (!is_success(*result))
    co_return std::unexpected("package download answered " + status_text(*result));
  if (!out)
    co_return std::unexpected("cannot write " + utf8_of(to));
  co_return std::expected<void, std::string>{};
}

}  // namespace

std::string update_question_title(std::string_view product_name) {
  return "A new version of " + std::string(product_name) + " is available! ";
}

std::string update_question_text(std::string_view product_name, std::string_view offered,
                                 std::string_view running, std::string_view notes) {
  return std::string(product_name) + " " + std::string(offered) + " is now available -- you have " +
         std::string(running) + ".\n\nWould you like to install it now?\n\nRelease Notes:\n" +
         std::string(notes);
}

asio::awaitable<CheckResult> check_for_update(const UpdateCheckSettings& settings, HttpClient& http,
                                              UpdatePrompt& prompt, PackageInstaller& installer) {
  if (settings.endpoint.empty())
    co_return UpdateOutcome::Disabled;
  const auto running = SemVer::parse(settings.current_version);
  if (!running)
    co_return std::unexpected("the running version is not a semantic version");
  // Without a usable key no package could ever be installed, so the user is not asked either.
  const MinisignPublicKey key = CO_TRY(parse_minisign_public_key(settings.public_key));

  HttpRequest request;
  request.url = settings.endpoint;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = settings.manifest_timeout;
  const auto response = co_await http.send(std::move(request));
  if (!response)
    co_return std::unexpected("manifest fetch failed: " + response.error().describe());
  if (!is_success(response->status)) {
    co_return std::unexpected("manifest fetch answered " + status_text(response->status));
  }
  const UpdateManifest manifest = CO_TRY(parse_update_manifest(response->body, settings.target));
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

  const TemporaryPath package =
      CO_TRY(TemporaryPath::reserve_file_name("ornevaldis-update-", ".zip"));
  const auto fetched = co_await download(http, settings, manifest.package.url, package.path());
  CO_TRY(fetched);
  if (auto verified = verify_minisign(key, manifest.package.signature, package.path()); !verified) {
    co_return std::unexpected("package rejected: " + verified.error());
  }
  if (auto installed = installer.install(package.path()); !installed) {
    co_return std::unexpected("install failed: " + installed.error());
  }
  co_return UpdateOutcome::Installed;
}

void start_update_check(asio::any_io_executor executor, UpdateCheckSettings settings,
                        std::shared_ptr<HttpClient> http, std::shared_ptr<UpdatePrompt> prompt,
                        std::shared_ptr<PackageInstaller> installer,
                        std::function<void()> on_installed) {
  asio::co_spawn(
      executor,
      [settings = std::move(settings), http = std::move(http), prompt = std::move(prompt),
       installer = std::move(installer),
       on_installed = std::move(on_installed)]() -> asio::awaitable<void> {
        const auto result = co_await check_for_update(settings, *http, *prompt, *installer);
        if (result && *result == UpdateOutcome::Installed && on_installed)
          on_installed();
      },
      asio::detached);
}

}  // namespace launcher
