#include "update/update_check.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <fstream>
#include <random>

#include "update/file_removed_on_exit.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"

namespace launcher::update {

namespace {

using CheckResult = std::expected<UpdateOutcome, std::string>;

// Waits for the user's answer without holding a worker thread: the prompt's answer resumes the
// coroutine on its own executor.
template <typename Token>
auto async_ask(UpdatePrompt& prompt, std::string title, std::string text, Token&& token) {
  return asio::async_initiate<Token, void(bool)>(
      [&prompt](auto handler, std::string title, std::string text) {
        auto work = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        prompt.ask(std::move(title), std::move(text),
                   [handler = std::move(handler), work = std::move(work)](bool yes) mutable {
                     auto executor = asio::get_associated_executor(handler);
                     asio::post(executor, [handler = std::move(handler), work = std::move(work),
                                           yes]() mutable { std::move(handler)(yes); });
                   });
      },
      token, std::move(title), std::move(text));
}

// Where the downloaded package goes: a fresh name in the temporary folder, or an empty path (the
// download then fails to create it) when there is no temporary folder.
std::filesystem::path temporary_package_path() {
  std::random_device random;
  const auto tag = std::to_string(random()) + std::to_string(random());
  std::error_code error;
  const auto folder = std::filesystem::temp_directory_path(error);
  if (error)
    return {};
  return folder / ("ornevaldis-update-" + tag + ".zip");
}

bool is_success(long status) {
  return status >= 200 && status < 300;
}

asio::awaitable<std::expected<void, std::string>> download(net::HttpClient& http,
                                                           const UpdateCheckSettings& settings,
                                                           const std::string& url,
                                                           const std::filesystem::path& to) {
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out)
    co_return std::unexpected("cannot create " + to.string());
  net::HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.stall_timeout = settings.download_stall_timeout;
  net::StreamSink sink{
      .on_head = [](const net::HttpHead& head) { return is_success(head.status); },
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
    co_return std::unexpected("package download answered " + net::status_text(*result));
  if (!out)
    co_return std::unexpected("cannot write " + to.string());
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

asio::awaitable<CheckResult> check_for_update(const UpdateCheckSettings& settings,
                                              net::HttpClient& http, UpdatePrompt& prompt,
                                              PackageInstaller& installer) {
  if (settings.endpoint.empty())
    co_return UpdateOutcome::Disabled;
  const auto running = SemVer::parse(settings.current_version);
  if (!running)
    co_return std::unexpected("the running version is not a semantic version");
  // Without a usable key no package could ever be installed, so the user is not asked either.
  const auto key = parse_minisign_public_key(settings.public_key);
  if (!key)
    co_return std::unexpected(key.error());

  net::HttpRequest request;
  request.url = settings.endpoint;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = settings.manifest_timeout;
  const auto response = co_await http.send(std::move(request));
  if (!response)
    co_return std::unexpected("manifest fetch failed: " + response.error().describe());
  if (!is_success(response->status)) {
    co_return std::unexpected("manifest fetch answered " + net::status_text(response->status));
  }
  const auto manifest = parse_update_manifest(response->body, settings.target);
  if (!manifest)
    co_return std::unexpected(manifest.error());
  if (!(manifest->version > *running))
    co_return UpdateOutcome::UpToDate;

  const bool accepted = co_await async_ask(
      prompt, update_question_title(settings.product_name),
      update_question_text(settings.product_name, manifest->version_text, settings.current_version,
                           manifest->notes.value_or("")),
      asio::use_awaitable);
  if (!accepted)
    co_return UpdateOutcome::Declined;

  FileRemovedOnExit package(temporary_package_path());
  if (auto fetched = co_await download(http, settings, manifest->package.url, package.path());
      !fetched) {
    co_return std::unexpected(fetched.error());
  }
  if (auto verified = verify_minisign(*key, manifest->package.signature, package.path());
      !verified) {
    co_return std::unexpected("package rejected: " + verified.error());
  }
  if (auto installed = installer.install(package.path()); !installed) {
    co_return std::unexpected("install failed: " + installed.error());
  }
  co_return UpdateOutcome::Installed;
}

void start_update_check(asio::any_io_executor executor, UpdateCheckSettings settings,
                        std::shared_ptr<net::HttpClient> http, std::shared_ptr<UpdatePrompt> prompt,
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

}  // namespace launcher::update
