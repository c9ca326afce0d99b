/*
 * Runs check_for_update from start to end against local servers: manifest, version comparison,
 * question, download, signature check and replacement of the executable. UpdateCheck signs a set
 * of packages once for the suite and gives each test its own executable and download folder.
 * ReleaseHost serves those packages beside a manifest the test sets, and ScriptedPrompt answers
 * for the user. The tests then compare the outcome, the questions asked and the executable's
 * content. SilentHost and FloodingHost play hosts that stay mute or send too much, and the last
 * test looks at the trusted comment alone.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <mutex>
#include <optional>

#include "core/json.hpp"
#include "core/utf8_path.hpp"
#include "launcher/build_config.hpp"
#include "platform/self_executable.hpp"
#include "support/environment.hpp"
#include "support/local_http_server.hpp"
#include "support/platform_facts.hpp"
#include "support/run_task.hpp"
#include "update/executable_swap_installer.hpp"
#include "update/release_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This build's target and the other platform's, whose packages are not for it.
const std::string kTarget(update_target());
// Picks a target that differs from this build's on either platform, so a manifest can list a
// package the check must pass over.
const std::string kOtherTarget = kTarget == "windows-x86_64" ? "linux-x86_64" : "windows-x86_64";
// The launcher executable in a package.
const std::string kProgram(update_package_entry_name());
constexpr std::string_view kOldProgram = "#!/bin/sh\necho old launcher\n";
constexpr std::string_view kNewProgram = "#!/bin/sh\necho new launcher\n";

// Answers the question as the test says and keeps what was asked.
class ScriptedPrompt final : public UpdatePrompt {
 public:
  explicit ScriptedPrompt(bool yes) : yes_(yes) {}
  // The answer is given before ask returns, so the check is continued from inside its own call to
  // the prompt. The question is recorded first and is therefore in the list whatever the answer
  // sets off.
  void ask(std::string title, std::string text,
           std::move_only_function<void(bool)> answer) override {
    asked.emplace_back(std::move(title), std::move(text));
    answer(yes_);
  }
  std::vector<std::pair<std::string, std::string>> asked;

 private:
  bool yes_;
};

// A host that accepts connections (the system's backlog does) but never reads or answers.
class SilentHost {
 public:
  // Port 0 lets the system choose a free port, which is read back for the URL. The acceptor's
  // constructor also binds and listens, so clients can connect although accept is not called.
  SilentHost() : acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
    url_ = "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/latest.json";
  }
  const std::string& url() const { return url_; }

 private:
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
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
  // Served together with the signature of the real package, so its own content is what fails.
  std::string tampered;    // a well-formed package with another program, not signed at all
  std::string no_program;  // a ZIP signed by the right key that lacks the executable
  std::string no_program_signature;
  // Its signature is valid, so only the version in the trusted comment can tell that it is not the
  // release the manifest offers.
  std::string older;  // an earlier release, validly signed for its own version 1.6.5
  std::string older_signature;
};

// The packages and keys are shared by the suite and stay unchanged after SetUpTestSuite. The
// executable, its folder and the download folder belong to a single test, since a check may write
// to them.
class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    const auto& dir = folder_->path();
    release_ = new Release{.key = testing::make_minisign_key(dir, "release"),
                           .other_key = testing::make_minisign_key(dir, "other")};
    const auto package = dir / "package.zip";
    // The executable lies in a subfolder, between a folder entry and another file, so the
    // installer has to find it by its name. Mode 0755 gives it the execute bits that the first
    // test looks for.
    testing::write_zip(package,
                       {{"bin/", ""},
                        {"bin/" + kProgram, std::string(kNewProgram), ZIP_CM_DEFLATE, 0755},
                        {"README", "release notes"}});
    release_->package = testing::read_file(package);
    // This signature is wrapped in Base64 and the legacy one below is left as plain text, so the
    // two accepted manifests cover both forms.
    release_->prehashed_signature =
        testing::base64(testing::minisign_signature(release_->key, package, "version:1.6.8"));
    // The trusted comment names 2.0.0 because the manifest using this signature offers that
    // version; with another number there the check would refuse it.
    release_->legacy_signature = testing::minisign_signature(
        release_->key, package, "timestamp:1764583200 version:2.0.0", true);
    release_->other_key_signature =
        testing::base64(testing::minisign_signature(release_->other_key, package, "version:1.6.8"));
    const auto tampered = dir / "tampered.zip";
    testing::write_zip(tampered,
                       {{"bin/" + kProgram, "#!/bin/sh\necho tampered\n", ZIP_CM_DEFLATE, 0755}});
    release_->tampered = testing::read_file(tampered);
    const auto no_program = dir / "no-program.zip";
    // Signed correctly further down, so the package passes the signature check and fails only when
    // the executable is looked for.
    testing::write_zip(no_program, {{"ornevaldis-launcher.txt", "not it"}});
    release_->no_program = testing::read_file(no_program);
    release_->no_program_signature =
        testing::base64(testing::minisign_signature(release_->key, no_program, "version:1.6.8"));
    const auto older = dir / "older.zip";
    // Here the executable is at the top level of the ZIP: apart from its age this would be an
    // installable package.
    testing::write_zip(older,
                       {{kProgram, "#!/bin/sh\necho launcher 1.6.5\n", ZIP_CM_DEFLATE, 0755}});
    release_->older = testing::read_file(older);
    release_->older_signature =
        testing::base64(testing::minisign_signature(release_->key, older, "version:1.6.5"));
  }
  static void TearDownTestSuite() {
    delete release_;
    delete folder_;
  }

  void SetUp() override {
    // Downloads go to the temporary folder; a private one shows that nothing is left there.
    temp_variable_.emplace(std::string(testing::platform_facts().temp_folder_variable),
                           utf8_of(downloads_.path()));
    executable_ = work_.path() / kProgram;
    testing::write_file(executable_, std::string(kOldProgram));
    // The old program is executable, as an installed launcher would be.
    fs::permissions(executable_, fs::perms(0755));
  }
  void TearDown() override {
    // Runs after successful and failed checks alike, so each test in this fixture also shows that
    // the downloaded package is cleaned up.
    EXPECT_TRUE(fs::is_empty(downloads_.path())) << "a downloaded package was left behind";
    // Lets go of the variable before the folder it points to is removed.
    temp_variable_.reset();
  }

  // Settings that would let a good release through; a test changes the one field it is about. The
  // short timeouts keep the cases with a mute host to about two seconds.
  UpdateCheckSettings settings(std::string endpoint) const {
    return UpdateCheckSettings{.endpoint = std::move(endpoint),
                               .public_key = release_->key.setting(),
                               .product_name = std::string(build_config::kProductName),
                               .current_version = std::string(build_config::kVersion),
                               .target = std::string(kTarget),
                               .manifest_timeout = 2s,
                               .download_stall_timeout = 2s};
  }

  // Each check gets a new client and installer, so no connection or state carries over from one
  // case to the next. Both are locals that must outlive the task, which run_task drives to its
  // result before they go.
  [[nodiscard]] std::expected<UpdateOutcome, std::string> check(const UpdateCheckSettings& settings,
                                                                ScriptedPrompt& prompt) {
    HttpClient http;
    ExecutableSwapInstaller installer(executable_, kProgram);
    return testing::run_task(check_for_update(settings, http, prompt, installer));
  }

  std::string executable_content() const { return testing::read_file(executable_); }

  static inline testing::TempFolder* folder_ = nullptr;
  static inline Release* release_ = nullptr;
  testing::TempFolder work_;
  testing::TempFolder downloads_;
  std::optional<testing::ScopedEnvironment> temp_variable_;
  fs::path executable_;
};

// A release host serving `manifest` at /latest.json (only to a client that asks for JSON) and
// the packages under /packages/.
class ReleaseHost {
 public:
  // The handlers keep a pointer to this host, while the package bytes are copied into them, so the
  // release is needed only during construction.
  explicit ReleaseHost(const Release& release)
      : server_([this, &release](httplib::Server& server) {
          server.Get("/latest.json",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       // A check that did not ask for JSON would get status 406 and no manifest,
                       // which would fail the tests that expect an update.
                       if (request.get_header_value("Accept") != "application/json") {
                         response.status = 406;
                         return;
                       }
                       std::lock_guard lock(mutex_);
                       response.set_content(manifest_, "application/json");
                     });
          // Builds a handler that owns its bytes, so requests can be answered without a lock.
          auto serve = [](std::string bytes) {
            return
                [bytes = std::move(bytes)](const httplib::Request&, httplib::Response& response) {
                  response.set_content(bytes, "application/octet-stream");
                };
          };
          server.Get("/packages/launcher.zip", serve(release.package));
          server.Get("/packages/tampered.zip", serve(release.tampered));
          server.Get("/packages/no-program.zip", serve(release.no_program));
          server.Get("/packages/older.zip", serve(release.older));
        }) {}

  void set_manifest(std::string manifest) {
    // The server answers on another thread than the test's, so the manifest is changed and read
    // under the same mutex.
    std::lock_guard lock(mutex_);
    manifest_ = std::move(manifest);
  }
  std::string url(const std::string& path) const { return server_.url(path); }

 private:
  // The mutex and the manifest come before the server: members are destroyed in reverse order, so
  // the server is gone before the data its handlers use.
  std::mutex mutex_;
  std::string manifest_;
  testing::LocalHttpServer server_;
};

// The package entry of a manifest, with its download address on this host. The signature is passed
// on unchecked, so a case can pair a file with a signature that does not belong to it.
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
  // The two manifest layouts: packages listed by target under "platforms", and a single package at
  // top level. In the first, the other target's entry has "x" for a signature and a ZIP without
  // the executable, so choosing it could not end in an installation.
  const Case cases[] = {
      {"prehashed signature under platforms",
       Json{{"version", "1.6.8"},
            {"notes", "Bug fixes."},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{kOtherTarget, package_record(host, "no-program.zip", "x")},
              {kTarget, package_record(host, "launcher.zip", release_->prehashed_signature)}}}}},
      {"legacy signature as plain text at top level",
       Json{{"version", "2.0.0"},
            {"url", host.url("/packages/launcher.zip")},
            {"signature", release_->legacy_signature}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The case before has replaced the executable; without the old content a check that installs
    // nothing would still seem to pass.
    testing::write_file(executable_, std::string(kOldProgram));
    host.set_manifest(test.manifest.dump());
    ScriptedPrompt prompt(true);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, UpdateOutcome::Installed);
    EXPECT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(executable_content(), kNewProgram);
    // Only where the platform has execute bits: a swapped-in launcher without them could not be
    // started.
    if (testing::platform_facts().execute_bits) {
      EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::owner_exec,
                fs::perms::owner_exec);
    }
    // The executable is the one entry expected in its folder, so a count of 2 would mean a staged
    // or saved copy was left.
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
  // The build's own version is 1.6.7, as the texts show. The same and an older version ask
  // nothing, while 1.6.8-rc.1 ranks below 1.6.8 but above 1.6.7 and is therefore offered.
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
    Json manifest = {{"version", test.version}, {"platforms", {{kTarget, package}}}};
    // Without notes the key is left out of the manifest altogether, and the question still ends
    // with the heading and an empty line, as the 1.7.0 case expects.
    if (test.notes)
      manifest["notes"] = *test.notes;
    host.set_manifest(manifest.dump());
    // The user says no, so an offered version ends as Declined and the old program must stay.
    ScriptedPrompt prompt(false);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, test.outcome);
    if (test.text.empty()) {
      EXPECT_TRUE(prompt.asked.empty());
    } else {
      ASSERT_EQ(prompt.asked.size(), 1u);
      // The comparison is exact, including the space at the end of the title.
      EXPECT_EQ(prompt.asked[0].first, "A new version of ornevaldis-launcher is available! ");
      EXPECT_EQ(prompt.asked[0].second, test.text);
    }
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

TEST_F(UpdateCheck, EveryFaultEndsTheCheckWithNothingInstalled) {
  ReleaseHost host(*release_);
  // Puts a package entry into an otherwise good 1.6.8 manifest for this target, so that the entry
  // is the only thing wrong.
  auto manifest_with = [&](const Json& package) {
    return Json{{"version", "1.6.8"}, {"platforms", {{kTarget, package}}}}.dump();
  };
  struct Case {
    const char* name;
    std::string manifest;
    bool asked;  // the question comes before the download and its checks
  };
  // Cases with false fail on the manifest alone, before any question; those with true fail after
  // the user agreed. Two of them have a valid signature but the wrong version: older.zip is signed
  // for 1.6.5 and offered as 1.6.8, and launcher.zip is signed for 1.6.8 and offered as 1.6.9. The
  // last manifest is well-formed JSON with 50000 nested arrays, so its depth is the reason to
  // refuse it.
  const Case cases[] = {
      {"not JSON", "<html>latest</html>", false},
      {"not an object", "[\"1.6.8\"]", false},
      {"no version", Json{{"url", host.url("/packages/launcher.zip")}, {"signature", "x"}}.dump(),
       false},
      {"version not semantic",
       Json{{"version", "1.7"},
            {"platforms",
             {{kTarget, package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
           .dump(),
       false},
      {"no package for the target",
       Json{{"version", "1.6.8"},
            {"platforms",
             {{kOtherTarget, package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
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
      {"older release replayed under a newer version",
       manifest_with(package_record(host, "older.zip", release_->older_signature)), true},
      {"release signed for another version",
       Json{{"version", "1.6.9"},
            {"platforms",
             {{kTarget, package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
           .dump(),
       true},
      {"manifest nested too deep",
       R"({"version":"1.6.8","notes":)" + std::string(50000, '[') + std::string(50000, ']') + "}",
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    host.set_manifest(test.manifest);
    // The user agrees throughout, so it is the check and not the answer that keeps the package
    // out.
    ScriptedPrompt prompt(true);
    const auto result = check(settings(host.url("/latest.json")), prompt);
    EXPECT_FALSE(result);
    // The number of questions shows at which stage the check ended, which the bare failure would
    // not tell.
    EXPECT_EQ(prompt.asked.size(), test.asked ? 1u : 0u);
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

TEST_F(UpdateCheck, EndsWithoutAskingWhenTheHostFailsOrNothingIsConfigured) {
  SilentHost silent;
  ReleaseHost host(*release_);
  // The manifest is a good one that would be installed, so in the case without a key the empty key
  // is the only reason to fail.
  host.set_manifest(
      Json{{"version", "1.6.8"},
           {"platforms",
            {{kTarget, package_record(host, "launcher.zip", release_->prehashed_signature)}}}}
          .dump());
  auto without_key = settings(host.url("/latest.json"));
  without_key.public_key.clear();
  struct Case {
    const char* name;
    UpdateCheckSettings settings;
    bool fails;
  };
  // An empty endpoint means that updates are switched off and is no error, whereas an endpoint
  // without a release key is one. The mute host accepts the connection, so that case ends through
  // the manifest timeout of 2 seconds.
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
    // An error is expected exactly where the case says so; a check that ends without one must
    // report Disabled, not UpToDate.
    EXPECT_EQ(!result, test.fails);
    if (result) {
      EXPECT_EQ(*result, UpdateOutcome::Disabled);
    }
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

// A host whose manifests and packages are 64 MiB bodies made while they are sent, with or without
// a Content-Length, counting the bytes that went out: once the client stops reading and drops
// the connection, the sending stops too.
class FloodingHost {
 public:
  static constexpr std::size_t kBodyBytes = std::size_t{64} << 20;

  FloodingHost()
      : server_([this](httplib::Server& server) {
          // The body starts as a plausible manifest whose notes never end, so the client has to
          // stop by size and cannot wait for the closing brace.
          server.Get("/flood.json", [this](const httplib::Request&, httplib::Response& response) {
            flood(response, R"({"version":"1.6.8","notes":")", false);
          });
          server.Get("/flood-sized.json",
                     [this](const httplib::Request&, httplib::Response& response) {
                       flood(response, R"({"version":"1.6.8","notes":")", true);
                     });
          // A small, valid manifest whose package is a flood: the captured part of the path
          // selects it, so /package/flood-sized.json leads to /flood-sized.zip. The signature can
          // be any text, because the download does not get as far as its verification.
          server.Get("/package/(.*)\\.json", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
            response.set_content(Json{{"version", "1.6.8"},
                                      {"url", server_.url("/" + request.matches[1].str() + ".zip")},
                                      {"signature", "unused: the download is refused first"}}
                                     .dump(),
                                 "application/json");
          });
          server.Get("/flood.zip", [this](const httplib::Request&, httplib::Response& response) {
            flood(response, "PK", false);
          });
          server.Get("/flood-sized.zip",
                     [this](const httplib::Request&, httplib::Response& response) {
                       flood(response, "PK", true);
                     });
        }) {}

  std::string url(const std::string& path) const { return server_.url(path); }
  std::size_t sent() const { return sent_; }

 private:
  // Starts the count anew for each flood, so sent() tells about the latest one. The small
  // manifests do not touch it, which leaves the package's bytes to be counted in those cases.
  void flood(httplib::Response& response, std::string start, bool sized) {
    sent_ = 0;
    // The server calls this again and again with the offset reached so far, and each call sends
    // one piece. That way 64 MiB go out without being held in memory.
    auto provide = [this, start = std::move(start)](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= kBodyBytes) {
        // A chunked body has no length in its header, so its end has to be announced.
        sink.done();
        return true;
      }
      const std::string piece = offset == 0 ? start : std::string(std::size_t{64} * 1024, 'x');
      // Cuts the last piece to size. With "PK" as the start, 2 bytes and 1023 pieces of 65536 make
      // 67043330, so 65534 bytes remain of the 67108864.
      const std::size_t length = std::min(piece.size(), kBodyBytes - offset);
      // A failed write means the client is gone; returning false ends the transfer, and the piece
      // is not counted.
      if (!sink.write(piece.data(), length))
        return false;
      sent_ += length;
      return true;
    };
    // With a Content-Length the client can see the size before the body comes; without one it has
    // to count the bytes as they arrive. Both ways are to end in a refusal.
    if (sized) {
      response.set_content_provider(
          kBodyBytes, "application/octet-stream",
          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            return provide(offset, sink);
          });
    } else {
      response.set_chunked_content_provider("application/octet-stream", provide);
    }
  }

  // Written by the server's thread and read by the test's, hence atomic. It is declared before the
  // server so that it outlives the handlers.
  std::atomic<std::size_t> sent_ = 0;
  testing::LocalHttpServer server_;
};

TEST_F(UpdateCheck, OversizedManifestOrPackageIsRefusedAndItsTransferStopped) {
  FloodingHost host;
  struct Case {
    const char* endpoint;
    bool asked;  // a package is fetched only once the user said yes
  };
  const Case cases[] = {
      {"/flood.json", false},
      {"/flood-sized.json", false},
      {"/package/flood.json", true},
      {"/package/flood-sized.json", true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.endpoint);
    auto limited = settings(host.url(test.endpoint));
    // Lowers the package limit to 1 MiB, a 64th of the body on offer.
    limited.max_package_bytes = std::uint64_t{1} << 20;
    ScriptedPrompt prompt(true);
    const auto result = check(limited, prompt);
    ASSERT_FALSE(result);
    // Looks for the reason as well, since a timeout or a parse error would also end the check
    // without an installation.
    EXPECT_NE(result.error().find("larger than"), std::string::npos) << result.error();
    EXPECT_EQ(prompt.asked.size(), test.asked ? 1u : 0u);
    // What the sockets' buffers held, far from the whole body.
    EXPECT_LT(host.sent(), FloodingHost::kBodyBytes / 4);
    EXPECT_EQ(executable_content(), kOldProgram);
  }
}

TEST(TrustedComment, OffersOnlyTheExactVersionAsOneWord) {
  struct Case {
    const char* comment;
    const char* version;
    bool offers;
  };
  // The comment is split at spaces and tabs, and one word has to equal "version:" plus the
  // version. 1.6.80 and 1.6.8-rc.1 would pass a comparison of beginnings, "release-version:1.6.8"
  // would pass a search inside words, and "version: 1.6.8" falls into two words.
  const Case cases[] = {
      {"version:1.6.8", "1.6.8", true},
      {"timestamp:1764583200\tfile:ornevaldis-launcher.zip version:1.6.8", "1.6.8", true},
      {"version:1.6.8-rc.1+build.5", "1.6.8-rc.1+build.5", true},
      {"version:1.6.5", "1.6.8", false},
      {"version:1.6.80", "1.6.8", false},
      {"version:1.6.8-rc.1", "1.6.8", false},
      {"release-version:1.6.8", "1.6.8", false},
      {"version: 1.6.8", "1.6.8", false},
      {"Version:1.6.8", "1.6.8", false},
      {"timestamp:1764583200\tfile:ornevaldis-launcher.zip\thashed", "1.6.8", false},
      {"", "1.6.8", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(trusted_comment_offers(test.comment, test.version), test.offers)
        << test.comment << " / " << test.version;
  }
}

}  // namespace
}  // namespace launcher
