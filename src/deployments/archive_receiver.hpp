#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "archive/streamed/streamed_extraction.hpp"
#include "deployments/deployment_folder.hpp"
#include "deployments/download_progress.hpp"
#include "deployments/work_folder.hpp"
#include "net/http_types.hpp"
#include "platform/output_file.hpp"

namespace launcher {

// What one download does with the responses it gets, on the HTTP client's thread. At the first
// response's head it checks the disk space, creates tmp.zip and the staging folder (with today's
// LAUNCH) and starts the streamed extraction; every piece then goes to tmp.zip, then to the
// extraction, then, when the rounded percentage rose, to the caller's report and to standard
// output.
//
// A transfer that breaks off can be taken up again by a further request (see prepare()): a 206
// whose Content-Range continues the file goes on where it stopped; any other answer with a
// Content-Length is the archive sent anew, and the work starts over on a fresh tmp.zip and a
// fresh staging folder. A response that sends more than its range or its Content-Length announced
// fails its try with nothing of the excess written, and the next try asks for the whole archive.
class ArchiveReceiver {
 public:
  struct Place {
    DeploymentPlace deployment;
    std::filesystem::path tmp_zip;  // in the call's temporary folder
  };
  ArchiveReceiver(Place place, const ProgressReport& report, std::stop_token cancel);

  StreamSink sink();

  // Asks for the rest of the archive when some of it is in and the first response named a
  // validator (a strong ETag, else Last-Modified) that makes the server send all of it again if
  // the archive changed meanwhile. Without one the next request asks for the whole archive.
  void prepare(HttpRequest& request) const;

  // Whether a response's head was ever seen: the server is there.
  bool head_seen() const { return head_seen_; }
  // Set when the receiver itself stopped the download for good: no retry can help.
  const std::optional<std::string>& failure() const { return failure_; }
  std::uint64_t received() const { return received_; }
  // Whether tmp.zip holds as many bytes as the response announced.
  bool complete() const { return started_ && received_ == total_; }

  // The progress of an earlier way of getting the archive, which this one goes on from: the page
  // never sees its percentage fall back.
  void adopt_progress(DownloadProgress progress);
  // The staging folder of an earlier way of getting the archive, announced and dated already: the
  // first response takes it over (replace_staging_folder) instead of making and dating another.
  void adopt_staging(WorkFolder staging);

  // Once complete: the streamed extraction, and the folder it works in.
  StreamedExtraction& extraction() { return *extraction_; }
  // Ends the extraction and hands the staging folder over.
  WorkFolder take_staging();
  // Once the installation reads it no more: closes tmp.zip and removes it, so that the flush of
  // the installed files does not write it out to the disk as well.
  void drop_archive();

 private:
  bool stop(std::string text);
  bool on_head(const HttpHead& head);
  bool start(const HttpHead& head);
  bool continues(const HttpHead& head) const;
  bool on_data(std::span<const char> piece);

  Place place_;
  const ProgressReport& report_;
  std::stop_token cancel_;
  OutputFile file_;
  std::uint64_t total_ = 0;
  std::uint64_t received_ = 0;
  std::optional<std::string> validator_;
  std::optional<DownloadProgress> progress_;
  std::optional<WorkFolder> staging_;
  std::optional<WorkFolder> adopted_;               // until the first response takes it over
  std::unique_ptr<StreamedExtraction> extraction_;  // after staging_: ends before it is removed
  bool head_seen_ = false;
  bool started_ = false;  // a response began the archive
  std::optional<std::string> failure_;
};

// The staging folder of a deployment: made next to the final one, so that
// moving it into place is a rename, with today's LAUNCH in it. When the deployments root is missing
// (a machine that never installed anything) that is reported and the root is made.
[[nodiscard]] std::expected<WorkFolder, std::string> create_staging_folder(
    const DeploymentPlace& place);

// A fresh staging folder in place of `used`, which is removed with its contents, for the
// extraction from the whole file: without the lines and the launch date, which the first one gave,
// and with the LAUNCH marker moved over from it.
[[nodiscard]] std::expected<WorkFolder, std::string> replace_staging_folder(
    WorkFolder used, const DeploymentPlace& place);

}  // namespace launcher
