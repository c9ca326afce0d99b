#pragma once

#include <list>
#include <mutex>
#include <stop_token>
#include <string>

namespace launcher {

// The downloads running in this process, by deployment name, so that the page can cancel one.
// May be used from any thread.
class DownloadsInProgress {
 public:
  class Registration;

  // Registers a download of `name` for as long as the registration lives; its token says when the
  // download is cancelled.
  Registration add(std::string name);

  // Asks the downloads of `name` that run and were not cancelled yet to end. True when there was
  // one: it is now ending.
  bool cancel(const std::string& name);

  // Asks every running download to end, and every one added from now on to end as it starts: the
  // process is closing. Each ends as on cancel(), its folders removed.
  void cancel_all();

 private:
  struct Running {
    std::string name;
    std::stop_source stop;
  };
  std::mutex mutex_;
  std::list<Running> running_;
  bool closing_ = false;
};

class DownloadsInProgress::Registration {
 public:
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&&) = delete;
  Registration(const Registration&) = delete;
  ~Registration();

  std::stop_token token() const { return token_; }

 private:
  friend class DownloadsInProgress;
  Registration(DownloadsInProgress* owner, std::list<Running>::iterator entry)
      : owner_(owner), entry_(entry), token_(entry->stop.get_token()) {}

  DownloadsInProgress* owner_;
  std::list<Running>::iterator entry_;
  std::stop_token token_;
};

}  // namespace launcher
