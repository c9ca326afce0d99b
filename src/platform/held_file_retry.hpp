#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>

namespace launcher {

// Antivirus scanners, the search indexer and Explorer's previews open a freshly written file for
// a moment, and on Windows nobody else may write, rename or remove it meanwhile. The install's
// file-system steps go through this one unit, which waits and tries such a step again for a
// bounded time instead of failing the whole install at once.

// True when `error` says that another process holds the file or folder for now: on Windows a
// sharing violation, a lock violation or access denied (the Win32 code in std::system_category(),
// or the C runtime's EACCES, which it gives for all three); never on Linux, where nothing holds a
// file that way.
bool is_held_file_error(const std::error_code& error);

struct HeldFileRetry {
  std::chrono::milliseconds bound;  // no retry starts once this has passed since the first try
  std::chrono::milliseconds first_delay;  // doubled after each retry, up to kHeldFileMaxDelay
};

// The longest wait between two tries: a hold that ends is noticed within this.
inline constexpr std::chrono::milliseconds kHeldFileMaxDelay{1000};

// The install's steps' bound. A scanner holds a file for well under a second, a large executable
// for a few seconds; 10 s outlasts that several times over while a file held for good (a program
// the user left open on it) still fails the step before the user takes the launcher for hung.
// Nothing is held at all in the usual case, and then nothing waits.
inline constexpr HeldFileRetry kHeldFileRetry{.bound = std::chrono::milliseconds(10'000),
                                              .first_delay = std::chrono::milliseconds(50)};

// Runs `step` again, with a growing delay, while it fails with a held-file error, `policy.bound`
// has not passed and the waits were not ended (see below); writes a line at each retry naming
// `what` (print_error_line), which says what the step does to which path ("removing
// C:\Temp\...\tmp.zip"); returns the last result.
std::error_code retry_while_held(std::string_view what,
                                 const std::function<std::error_code()>& step,
                                 HeldFileRetry policy = kHeldFileRetry);

// The same for a step that fails with a text as well as its code: the code decides, the text of
// the last try is the answer.
struct StepFailure {
  std::error_code code;
  std::string text;
};
std::expected<void, std::string> retry_while_held(
    std::string_view what, const std::function<std::expected<void, StepFailure>()>& step,
    HeldFileRetry policy = kHeldFileRetry);

// A wait for a held file ends early, and the step fails with its last error, when the download it
// works for is cancelled or the process closes: nobody waits for the answer any more, and a close
// must not outlast its bound in a wait. What is left then goes with a later sweep.

// Ends every wait for a held file in this process, those under way and those to come: the
// process is closing.
void end_held_file_waits();

// While it lives, the waits for a held file of this thread also end once `stop` is requested.
// Set where a thread does one download's steps; a thread started for them takes it over with
// held_file_waits_stop().
class HeldFileWaitsStopOn {
 public:
  explicit HeldFileWaitsStopOn(std::stop_token stop);
  ~HeldFileWaitsStopOn();
  HeldFileWaitsStopOn(const HeldFileWaitsStopOn&) = delete;
  HeldFileWaitsStopOn& operator=(const HeldFileWaitsStopOn&) = delete;

 private:
  std::stop_token stop_;
  const std::stop_token* outer_;
};

// The token that ends this thread's waits (none outside a HeldFileWaitsStopOn).
std::stop_token held_file_waits_stop();

}  // namespace launcher
