#include "update/update_check.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/json.hpp"
#include "launcher/build_config.hpp"
#include "support/local_http_server.hpp"
#include "support/run_task.hpp"
#include "update/executable_swap_installer.hpp"
#include "update/release_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "linux-x86_64";
constexpr std::string_view kOldProgram = "#!/bin/sh\necho old launcher\n";
constexpr std::string_view kNewProgram = "#!/bin/sh\necho new launcher\n";

// Answers the question as the test says and keeps what was asked.
class ScriptedPrompt final : public UpdatePrompt {
 public:
  explicit ScriptedPrompt(bool yes) : yes_(yes) {}
  void ask(std::string title, std::string text,
           std::move_only_function<void(bool)> answer) override {
    asked.push_back({std::move(title), std::move(text)});
    answer(yes_);
  }
  std::vector<std::pair<std::string, std::string>> asked;

 private:
  bool yes_;
};

// A host that accepts connections (the system's backlog does) but never reads or answers.
class SilentHost {
 public:
  SilentHost() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(socket_, 8);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";
  }
  ~SilentHost() { ::close(socket_); }
  const std::string& url() const { return url_; }

 private:
  int socket_ = -1;
  std::string url_;
};

// The signed packages of the release host, made once for all cases.
struct Release {
  testing::MinisignKey key;        // the key the launcher trusts
  testing::MinisignKey other_key;  // a key it does not
  std::string package;             // ZIP holding the new launcher executable
  std::string prehashed_signature;
  std::string legacy_signature;
  std::string other_key_signature;
  std::string tampered;    // a well-formed package with another program, not signed at all
  std::string no_program;  // a ZIP signed by the right key that lacks the executable
  std::string no_program_signature;
};

class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    const auto& dir = folder_->path();
    release_ = new Release{.key = testing::make_minisign_key(dir, "release"),
                           .other_key = testing::make_minisign_key(dir, "other")};
    const auto package = dir / "package.zip";
    testing::write_zip(package,
                       {{"bin/", ""},
                        {"bin/ornevaldis-launcher", std::string(kNewProgram), ZIP_CM_DEFLATE, 0755},
                        {"README", "release notes"}});
    release_->package = testing::read_file(package);
    release_->prehashed_signature =
        testing::base64(testing::minisign_signature(release_->key, package));
    release_->legacy_signature = testing::minisign_signature(release_->key, package, true);
    release_->other_key_signature =
        testing::base64(testing::minisign_signature(release_->other_key, package));
    const auto tampered = dir / "tampered.zip";
    testing::write_zip(tampered, {{"bin/ornevaldis-launcher", "#!/bin/sh\necho tampered\n",
                                   ZIP_CM_DEFLATE, 0755}});
    release_->tampered = testing::read_file(tampered);
    const auto no_program = dir / "no-program.zip";
    testing::write_zip(no_program, {{"ornevaldis-launcher.txt", "not it"}});
    release_->no_program = testing::read_file(no_program);
    release_->no_program_signature =
        testing::base64(testing::minisign_signature(release_->key, no_program));
  }
  static void TearDownTestSuite() {
    delete release_;
    delete folder_;
  }

  void SetUp() override {
    // Downloads go to the temporary folder; a private one shows that nothing is left there.
    setenv("TMPDIR", downloads_.path().c_str(), 1);
    executable_ = work_.path() / "ornevaldis-launcher";
    testing::write_file(executable_, std::string(kOldProgram));
    fs::permissions(executable_, fs::perms(0755));
  }
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(downloads_.path())) << "a downloaded package was left behind";
    unsetenv("TMPDIR");
  }

  UpdateCheckSettings settings(std::string endpoint) const {
    return UpdateCheckSettings{.endpoint = std::move(endpoint),
                               .public_key = release_->key.setting(),
                               .product_name = std::string(build_config::kProductName),
                               .current_version = std::string(build_config::kVersion),
                               .target = std::string(kTarget),
                               .manifest_timeout = 2s,
                               .download_stall_timeout = 2s};
  }

  std::expected<UpdateOutcome, std::string> check(const UpdateCheckSettings& settings,
                                                  ScriptedPrompt& prompt) {
    HttpClient http;
    ExecutableSwapInstaller installer(executable_, "ornevaldis-launcher");
    return testing::run_task(check_for_update(settings, http, prompt, installer));
  }

  std::string executable_content() const { return testing::read_file(executable_); }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline Release* release_ = nullptr;
  testing::TempFolder work_;
  testing::TempFolder downloads_;
  fs::path executable_;
};

// A release host serving `manifest` at /latest.json (only to a client that asks for JSON) and
// the packages under /packages/.
class ReleaseHost {
 public:
  explicit ReleaseHost(const Release& release)
      : server_([this, &release](httplib::Server& server) {
          server.Get("/latest.json",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       if (request.get_header_value("Accept") != "application/json") {
                         response.status = 406;
                         return;
                       }
                       std::lock_guard lock(mutex_);
                       response.set_content(manifest_, "application/json");
                     });
          auto serve = [](std::string bytes) {
            return [bytes](const httplib::Request&, httplib::Response& response) {
              response.set_content(bytes, "application/octet-stream");
            };
          };
          server.Get("/packages/launcher.zip", serve(release.package));
          server.Get("/packages/tampered.zip", serve(release.tampered));
          server.Get("/packages/no-program.zip", serve(release.no_program));
        }) {}

  void set_manifest(std::string manifest) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
  }
  std::string url(const std::string& path) const { return server_.url(path); }

 private:
  std::mutex mutex_;
  std::string manifest_;
  testing::LocalHttpServer server_;
};

Json package_record(const ReleaseHost& host, const std::string& file,
                    const std::string& signature) {
  return Json{{"url", host.url("/packages/" + file)}, {"signature", signature}};
}

TEST_F(UpdateCheck, AcceptedUpdateReplacesTheExecutable) {
  ReleaseHost host(*release_);
  struct Case {
    const char* name;
    Json manifest;
  };
  const Case cases[] = {
      {"prehashed signature under platforms",
       Json{{"version", "1.6.8"},
            {"notes", "Bug fixes."},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{"windows-x86_64", package_record(host, "no-program.zip", "x")},
              {"linux-x86_64",
               package_record(host, "launcher.zip", release_->prehashed_signature)}}}}},
      {"legacy signature as plain text at top level",
       Json{{"version", "2.0.0"},
            {"url", host.url("/packages/launcher.zip")},
            {"signature", release_->legacy_signature}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    testing::write_file(executable_, std::string(kOldProgram));
    host.set_manifest(test.manifest.dump());
    ScriptedPrompt prompt(true);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, UpdateOutcome::Installed);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(executable_content(), kNewProgram);
    EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(std::distance(fs::directory_iterator(work_.path()), fs::directory_iterator()), 1)
        << "staging files left next to the executable";
  }
}

TEST_F(UpdateCheck, AsksWithTheExactQuestionOnlyForANewerVersion) {
  ReleaseHost host(*release_);
  const auto package = package_record(host, "launcher.zip", release_->prehashed_signature);
  struct Case {
    const char* version;
    std::optional<std::string> notes;
    UpdateOutcome outcome;
    std::string text;  // empty: no question
  };
  const Case cases[] = {
      {"1.6.7", "Same.", UpdateOutcome::UpToDate, ""},
      {"1.6.6", "Older.", UpdateOutcome::UpToDate, ""},
      {"1.6.8-rc.1", "Pre-release of the next one.", UpdateOutcome::Declined,
       "ornevaldis-launcher 1.6.8-rc.1 is now available -- you have 1.6.7.\n\nWould you like to "
       "install it now?\n\nRelease Notes:\nPre-release of the next one."},
      {"1.6.8", "Bug fixes.\nFaster downloads.", UpdateOutcome::Declined,
       "ornevaldis-launcher 1.6.8 is now available -- you have 1.6.7.\n\nWould you like to "
       "install it now?\n\nRelease Notes:\nBug fixes.\nFaster downloads."},
      {"1.7.0", std::nullopt, UpdateOutcome::Declined,
       "ornevaldis-launcher 1.7.0 is now available -- you have 1.6.7.\n\nWould you like to "
       "install it now?\n\nRelease Notes:\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.version);
    Json manifest = {{"version", test.version}, {"platforms", {{"linux-x86_64", package}}}};
    if (test.notes)
      manifest["notes"] = *test.notes;
    host.set_manifest(manifest.dump());
    ScriptedPrompt prompt(false);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, test.outcome);
    if (test.text.empty()) {
      EXPECT_TRUE(prompt.asked.empty());
    } else {
      ASSERT_EQ(prompt.asked.size(), 1u);
      EXPECT_EQ(prompt.asked[0].first, "A new version of ornevaldis-launcher is available! ");
      EXPECT_EQ(prompt.asked[0].second, test.text);
    }
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

TEST_F(UpdateCheck, EveryFaultEndsTheCheckWithNothingInstalled) {
  ReleaseHost host(*release_);
  auto manifest_with = [&](const Json& package) {
    return Json{{"version", "1.6.8"}, {"platforms", {{"linux-x86_64", package}}}}.dump();
  };
  struct Case {
    const char* name;
    std::string manifest;
    bool asked;  // the question comes before the download and its checks
  };
  const Case cases[] = {
      {"not JSON", "<html>latest</html>", false},
      {"not an object", "[\"1.6.8\"]", false},
      {"no version", Json{{"url", host.url("/packages/launcher.zip")}, {"signature", "x"}}.dump(),
       false},
      {"version not semantic",
       Json{{"version", "1.7"},
            {"platforms",
             {{"linux-x86_64",
               package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
           .dump(),
       false},
      {"no package for the target",
       Json{{"version", "1.6.8"},
            {"platforms",
             {{"windows-x86_64",
               package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
           .dump(),
       false},
      {"package without signature",
       manifest_with(Json{{"url", host.url("/packages/launcher.zip")}}), false},
      {"signed with another key",
       manifest_with(package_record(host, "launcher.zip", release_->other_key_signature)), true},
      {"tampered package",
       manifest_with(package_record(host, "tampered.zip", release_->prehashed_signature)), true},
      {"signature of another package",
       manifest_with(package_record(host, "launcher.zip", release_->no_program_signature)), true},
      {"package without the executable",
       manifest_with(package_record(host, "no-program.zip", release_->no_program_signature)), true},
      {"package not on the host",
       manifest_with(package_record(host, "missing.zip", release_->prehashed_signature)), true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    host.set_manifest(test.manifest);
    ScriptedPrompt prompt(true);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    EXPECT_FALSE(result);
    EXPECT_EQ(prompt.asked.size(), test.asked ? 1u : 0u);
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

TEST_F(UpdateCheck, EndsWithoutAskingWhenTheHostFailsOrNothingIsConfigured) {
  SilentHost silent;
  ReleaseHost host(*release_);
  host.set_manifest(Json{
      {"version", "1.6.8"},
      {"platforms",
       {{"linux-x86_64", package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
                        .dump());
  auto without_key = settings(host.url("/latest.json"));
  without_key.public_key.clear();
  struct Case {
    const char* name;
    UpdateCheckSettings settings;
    bool fails;
  };
  const Case cases[] = {
      {"host never answers", settings(silent.url()), true},
      {"nothing listens", settings(testing::unused_local_url() + "/latest.json"), true},
      {"manifest not found", settings(host.url("/missing.json")), true},
      {"no release key", without_key, true},
      {"no endpoint", settings(""), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ScriptedPrompt prompt(true);
    const auto result = check(test.settings, prompt);
    EXPECT_EQ(!result, test.fails);
    if (result)
      EXPECT_EQ(*result, UpdateOutcome::Disabled);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

}  // namespace
}  // namespace launcher
