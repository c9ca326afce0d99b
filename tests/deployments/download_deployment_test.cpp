#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/zip_fixture.hpp"
#include "clear_deployments/cleanup_run.hpp"
#include "core/wire_types.hpp"
#include "deployments/date_text.hpp"
#include "deployments/download_deployment.hpp"
#include "deployments/download_fixture.hpp"
#include "net/http_client.hpp"
#include "platform/owner_lock.hpp"
#include "support/captured_output.hpp"
#include "support/local_http_server.hpp"
#include "support/platform_facts.hpp"
#include "support/run_task.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::DownloadDeploymentTest;
using launcher::testing::Headers;
using launcher::testing::LocalHttpServer;
using launcher::testing::patch_header_field;
using launcher::testing::read_file;
using launcher::testing::run_task;
using launcher::testing::TempFolder;
using launcher::testing::write_zip;
using launcher::testing::ZipEntrySpec;

// Serves `body` with its Content-Length in pieces of `piece` bytes, sending the next piece only
// once the client has stored the previous one, so that each piece reaches the client alone.
void serve_paced(httplib::Server& s, const DownloadDeploymentTest* test, const std::string& body,
                 std::size_t piece, const std::function<std::optional<fs::path>()>& tmp_zip) {
  s.Get("/archive", [body, piece, tmp_zip](const httplib::Request&, httplib::Response& res) {
    // The server calls this provider again with a growing offset until the whole body has gone
    // out.
    res.set_content_provider(
        body.size(), "application/zip",
        [body, piece, tmp_zip](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          // Keeps the last piece inside the body when the size is not a multiple of `piece`.
          const auto n = std::min(piece, body.size() - offset);
          sink.write(body.data() + offset, n);
          // A client that stops storing ends the response after 20 seconds instead of hanging the
          // test.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          for (;;) {
            const auto file = tmp_zip();
            std::error_code error;
            // There may be no temporary file yet, so the loop polls. Sending on before the file
            // reaches the end of this piece could let two pieces arrive as one and swallow an
            // expected event.
            if (file && fs::file_size(*file, error) >= offset + n)
              break;
            if (std::chrono::steady_clock::now() > deadline)
              return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          return true;
        });
  });
  (void)test;
}

TEST_F(DownloadDeploymentTest, ProgressEventsFollowTheRoundedPercentage) {
  struct Case {
    std::size_t size;
    std::size_t piece;
    std::vector<std::uint32_t> percents;
  };
  std::vector<std::uint32_t> one_to_hundred;
  for (std::uint32_t k = 1; k <= 100; ++k)
    one_to_hundred.push_back(k);
  // An event comes when the rounded percentage changes. Of 200 bytes, byte 1 is 0.5 % and rounds
  // up to 1, byte 2 is still 1 and stays silent, byte 3 is 1.5 % and gives 2. Of 3 bytes the steps
  // are 33.3, 66.7 and 100. One piece of 1000 goes straight to 100.
  const Case cases[] = {{1000, 1000, {100}}, {200, 1, one_to_hundred}, {3, 1, {33, 67, 100}}};

  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes in pieces of " + std::to_string(c.piece));
    const std::string body(c.size, 'x');  // not an archive: the extraction fails after the events
    LocalHttpServer server([&](httplib::Server& s) {
      serve_paced(s, this, body, c.piece, [this] { return current_tmp_zip(); });
    });
    // The recorder belongs to the fixture and still holds the events of the previous case.
    progress_.events.clear();
    progress_.file_size_at_event.clear();

    const auto result = download("demo", server.url("/archive"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Cannot read zip archive: Not a zip archive");

    std::vector<std::uint32_t> percents;
    for (std::size_t i = 0; i < progress_.events.size(); ++i) {
      const auto& event = progress_.events[i];
      percents.push_back(event.percent);
      EXPECT_EQ(event.total, c.size);
      // The recorder noted the size of the stored file at each event, so progress reported ahead
      // of the disk shows up here.
      EXPECT_GE(progress_.file_size_at_event[i], event.downloaded)
          << "event before its piece was written";
    }
    EXPECT_EQ(percents, c.percents);
    // Percentage k first appears at byte 2k - 1, for example 50 at byte 99 (49.5 %).
    if (c.size == 200) {
      for (std::uint32_t k = 1; k <= 100; ++k)
        EXPECT_EQ(progress_.events[k - 1].downloaded, 2 * k - 1);
    }
    // Byte 199 is 99.5 % and already rounds to 100, so byte 200 brings no further event.
    EXPECT_EQ(progress_.events.back().downloaded, c.size == 200 ? 199u : c.size);
    EXPECT_FALSE(fs::exists(root() / "demo")) << "a failed installation leaves no folder";
    EXPECT_TRUE(fs::is_empty(root()));
    expect_no_temporary_folder();
  }
}

TEST_F(DownloadDeploymentTest, InstallsTheArchiveWithLaunchAndExactLines) {
  const std::string archive = zip_bytes({{"PACK/", ""},
                                         {"PACK/app.exe", "#!/bin/sh\n", ZIP_CM_DEFLATE, 0755},
                                         {"data/readme.txt", "hello"}});
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/api/launcher/deployment/demo", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive, "application/zip");
    });
  });
  const auto url = server.url("/api/launcher/deployment/demo");

  testing::CapturedOutput captured_stdout;
  const auto result = download("demo", url);
  const std::string out = captured_stdout.take();
  ASSERT_TRUE(result.has_value()) << result.error();

  const auto folder = root() / "demo";
  EXPECT_EQ(read_file(folder / "PACK" / "app.exe"), "#!/bin/sh\n");
  EXPECT_EQ(read_file(folder / "data" / "readme.txt"), "hello");
  if (testing::platform_facts().execute_bits) {
    EXPECT_NE(fs::status(folder / "PACK" / "app.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);
  }
  const std::time_t now = std::time(nullptr);
  char today[11];
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  EXPECT_EQ(read_file(folder / "LAUNCH"), today);
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1)
      << "only the deployment folder in the root";
  expect_no_temporary_folder();

  ASSERT_EQ(progress_.events.size(), 1u);
  EXPECT_EQ(progress_.events[0], (Progress{archive.size(), archive.size(), 100}));
  const auto size = std::to_string(archive.size());
  const std::string work_folder_start = (tmp_dir() / "ornevaldis_launcher").string();
  const auto tmp_line_start = out.find("Downloading " + size + " bytes in " + work_folder_start);
  ASSERT_NE(tmp_line_start, std::string::npos) << out;
  const auto random_part = out.substr(
      tmp_line_start + ("Downloading " + size + " bytes in " + work_folder_start).size(), 6);
  for (const char c : random_part)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << out;
  // This server answers the request for the archive's end, but names no version of the archive
  // that later requests could hold it to: the archive comes whole.
  EXPECT_EQ(out, "Downloading deployment demo to " + url + "\n" +
                     "Downloading the whole archive: the server names no version of the archive "
                     "(no ETag, no Last-Modified)\n" +
                     "Downloading " + size + " bytes in " +
                     (fs::path(work_folder_start + random_part) / "tmp.zip").string() + "\n" +
                     "creating deployment directory " + root_text() + "demo\n" + size + "/" + size +
                     "/100\n" + "Done\n");

  // A second call for the same name stops at the existing folder.
  EXPECT_EQ(download("demo", url).error(), kDestinationExists);
}

TEST_F(DownloadDeploymentTest, RefusedBeforeAnyRequest) {
  // Raised on the server's threads and read on this one.
  std::atomic<int> requests{0};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/ready", [](const httplib::Request&, httplib::Response&) {});
    s.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("x", "application/zip");
    });
  });
  // A server stopped before it listens would never stop: make sure it is up.
  ASSERT_TRUE(httplib::Client(server.url()).Get("/ready"));
  fs::create_directories(root() / "there");
  // A plain file of that name blocks the download just as a folder does, and its content must
  // survive.
  testing::write_file(root() / "file", "mine");
  const std::string refused =
      "Invalid deployment name: it must be a single folder name, without \"/\", \"\\\", \":\" or "
      "NUL characters, and not \".\" or \"..\"";
  // An empty name is answered like an existing destination, not like an invalid name. The string
  // with a NUL passes its length, or it would stop at "a". The last name is refused because a
  // later download would take a folder of that form for abandoned work and remove it.
  const std::pair<std::string, std::string> cases[] = {
      {"there", kDestinationExists},
      {"file", kDestinationExists},
      {"", kDestinationExists},
      {"..", refused},
      {".", refused},
      {"../escape", refused},
      {"a/b", refused},
      {"a\\b", refused},
      {"C:x", refused},
      {std::string("a\0b", 3), refused},
      {".demo.installing-Ab12Cd",
       "Invalid deployment name: \".demo.installing-Ab12Cd\" has the form of the folder a "
       "download installs in"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto result = download(name, server.url("/x"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), text);
  }
  // The handler of /x counts its calls, so zero means that the names were refused before the
  // archive was asked for.
  EXPECT_EQ(requests.load(), 0);
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_EQ(read_file(root() / "file"), "mine");
  EXPECT_TRUE(fs::is_empty(root() / "there"));
  // Looks outside the root for what "../escape" would have made.
  EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
  expect_no_temporary_folder();
}

TEST_F(DownloadDeploymentTest, FailuresLeaveNoDeploymentAndNoTemporaryFolder) {
  const std::string archive = zip_bytes({{"PACK/app.exe", "run"}});
  std::string damaged = archive;
  // XOR with a non-zero value is sure to change the byte. What it breaks depends on the layout of
  // the archive, so the /damaged case accepts any error text.
  damaged[damaged.size() / 2] ^= 0x55;
  // Its local header says nothing of encryption: only the central directory does.
  std::string encrypted;
  {
    // This folder has to last only until the patched archive is read back into memory.
    TempFolder scratch;
    write_zip(scratch.path() / "a.zip", {{"a.txt", "a", ZIP_CM_STORE}});
    patch_header_field(scratch.path() / "a.zip", "a.txt", 6, 8, 1, 2, Headers::CentralOnly);
    encrypted = read_file(scratch.path() / "a.zip");
  }
  // Handlers capture the archives by reference, so the archives are declared first and outlive the
  // server.
  LocalHttpServer server([&](httplib::Server& s) {
    // A chunked response announces no total, so no percentage could be computed; it is refused
    // before the first event.
    s.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip",
                                       [&](std::size_t, httplib::DataSink& sink) {
                                         sink.write(archive.data(), archive.size());
                                         sink.done();
                                         return true;
                                       });
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("", "application/zip");
    });
    // The status does not stop the download: the HTML page is stored, with events, and then
    // refused because it is not an archive.
    s.Get("/not-found", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>not found</html>", "text/html");
    });
    s.Get("/damaged", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(damaged, "application/zip");
    });
    s.Get("/encrypted-in-directory", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(encrypted, "application/zip");
    });
    // The first entry is fine and may already be extracted when the second is refused, so this
    // case also checks that partial work is cleared away.
    s.Get("/bad-name", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(zip_bytes({{"ok.txt", "1"}, {"../escape.txt", "2"}}), "application/zip");
    });
    s.Get("/cut", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(archive.size(), "application/zip",
                               [&](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 // Half the bytes under a Content-Length for all of them: the
                                 // client must see a broken transfer, not a short archive.
                                 sink.write(archive.data(), archive.size() / 2);
                                 return false;  // the connection breaks
                               });
    });
    s.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(archive.size(), "application/zip",
                               [&](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(archive.data(), 10);
                                 // Outlasts the one second that the loop below passes to
                                 // download(), so the client gives up before the server does.
                                 std::this_thread::sleep_for(std::chrono::seconds(4));
                                 return false;
                               });
    });
  });

  struct Case {
    std::string path;
    std::string error;  // exact, or a prefix when it ends with "*"
    bool events;
  };
  const Case cases[] = {
      {"/chunked", "The server's response has no Content-Length: the archive size is unknown",
       false},
      {"/empty", "Cannot read zip archive: Not a zip archive", false},
      {"/not-found", "Cannot read zip archive: Not a zip archive", true},
      {"/damaged", "*", true},
      {"/encrypted-in-directory", "Encrypted entry not supported: a.txt", true},
      {"/bad-name", "Invalid file path", true},
      {"/cut", "Error while downloading file", true},
      {"/stall", "Error while downloading file", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    progress_.events.clear();
    const auto result = download("demo", server.url(c.path), std::chrono::seconds(1));
    ASSERT_FALSE(result.has_value());
    // A lone "*" stands for any error that is not empty; other texts are compared whole.
    if (c.error != "*") {
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_FALSE(result.error().empty());
    // Events are expected exactly where some bytes of a body with a known size arrive, even if the
    // transfer or the extraction fails later.
    EXPECT_EQ(!progress_.events.empty(), c.events);
    // is_empty() throws on a missing folder, so this also checks that the root itself was not
    // removed.
    EXPECT_TRUE(fs::is_empty(root())) << "nothing left in the deployments root";
    EXPECT_FALSE(fs::exists(temp_.path() / "escape.txt"));
    expect_no_temporary_folder();
  }

  const auto unreachable = download("demo", testing::unused_local_url() + "/x");
  ASSERT_FALSE(unreachable.has_value());
  // Compared by its start, since the text goes on with a URL and a reason that differ between runs
  // and platforms.
  EXPECT_TRUE(unreachable.error().starts_with("error sending request for url ("))
      << unreachable.error();
  EXPECT_TRUE(fs::is_empty(root()));
  expect_no_temporary_folder();
}

// On a machine that never installed anything the root is missing: that is reported, the root is
// made, and the new deployment gets its LAUNCH like any other (without it, the next clean-up
// deleted it whatever the time-to-live).
TEST_F(DownloadDeploymentTest, MissingRootIsReportedThenCreatedAndTheInstallKeepsItsLaunch) {
  const std::string archive = zip_bytes({{"PACK/app.exe", "run"}});
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/a", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive, "application/zip");
    });
  });
  // Works because the root is still empty: remove() does not delete a folder that has content.
  fs::remove(root());

  testing::CapturedOutput captured_stdout;
  const auto result = download("demo", server.url("/a"));
  const std::string out = captured_stdout.take();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(root() / "demo" / "PACK" / "app.exe"), "run");
  EXPECT_EQ(read_file(root() / "demo" / "LAUNCH"), format_date(local_today()));
  // The reason comes from the operating system, so its wording is taken from the platform facts.
  EXPECT_NE(out.find("Erreur lors de la création du dossier " + root_text() + "demo, " +
                     std::string(testing::platform_facts().missing_folder) + "\n"),
            std::string::npos)
      << out;
  // The reported error does not end the run, which goes on to a complete installation.
  EXPECT_TRUE(out.ends_with("Done\n")) << out;
  expect_no_temporary_folder();

  testing::CapturedOutput cleanup_run;
  // Runs the real clean-up on the new deployment: with today's date in LAUNCH it must count as
  // recently launched and stay.
  run_cleanup(root(), 1440);
  const std::string cleaned = cleanup_run.take();
  EXPECT_NE(cleaned.find("NON SUPPRIMÉ : demo - Lancé recemment\n"), std::string::npos) << cleaned;
  EXPECT_TRUE(fs::exists(root() / "demo" / "PACK" / "app.exe"));
}

// A download killed during its transfer leaves its temporary folder, one killed during the
// extraction its staging folder: the next download removes those that no live download owns.
TEST_F(DownloadDeploymentTest, AbandonedWorkFoldersAreSweptAndLiveOnesKept) {
  const std::string archive = zip_bytes({{"PACK/app.exe", "run"}});
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/a", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(archive, "application/zip");
    });
  });
  // Both names have the form a real download uses, the prefix and six alphanumeric characters, so
  // the owner lock alone tells the abandoned folder from the live one.
  const fs::path abandoned_temp = tmp_dir() / "ornevaldis_launcherAb12Cd";
  const fs::path live_temp = tmp_dir() / "ornevaldis_launcherXy34Zw";
  // "-notes" has six characters too, but the hyphen is not alphanumeric: the folder does not have
  // the form of a work folder and must be left alone, though nobody holds a lock on it.
  const fs::path other_temp = tmp_dir() / "ornevaldis_launcher-notes";
  const fs::path abandoned_staging = root() / ".old.installing-Qq11Rr";
  const fs::path live_staging = root() / ".other.installing-Ss22Tt";
  testing::write_file(abandoned_temp / "tmp.zip", "partial");
  testing::write_file(live_temp / "tmp.zip", "in progress");
  testing::write_file(other_temp / "notes.txt", "not ours");
  // Today's LAUNCH date must not save a staging folder: ownership decides, not age.
  testing::write_file(abandoned_staging / "LAUNCH", format_date(local_today()));
  testing::write_file(live_staging / "PACK" / "app.exe", "in progress");
  // The folders must exist before they can be locked, and both locks must be held until the
  // download is over, so they stay in variables to the end of the test.
  const auto temp_owner = OwnerLock::take_folder(live_temp);
  const auto staging_owner = OwnerLock::take_folder(live_staging);
  // Without both locks the "live" folders would be abandoned ones as well, and the checks below
  // would mean nothing.
  ASSERT_TRUE(temp_owner.has_value() && staging_owner.has_value());

  testing::CapturedOutput captured_stdout;
  const auto result = download("demo", server.url("/a"));
  (void)captured_stdout.take();
  ASSERT_TRUE(result.has_value()) << result.error();
  // Swept although they belong to other work than "demo": the sweep covers the temporary directory
  // and the root, not just folders of the name being installed.
  EXPECT_FALSE(fs::exists(abandoned_temp));
  EXPECT_FALSE(fs::exists(abandoned_staging));
  EXPECT_EQ(read_file(live_temp / "tmp.zip"), "in progress");
  EXPECT_EQ(read_file(live_staging / "PACK" / "app.exe"), "in progress");
  EXPECT_EQ(read_file(other_temp / "notes.txt"), "not ours");
  EXPECT_EQ(read_file(root() / "demo" / "PACK" / "app.exe"), "run");
}

}  // namespace
}  // namespace launcher
