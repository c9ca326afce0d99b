#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace launcher {

// One running launcher per user: the first start holds a claim for as long as its window is open;
// a later start finds the claim held, asks the holder to bring its window to the front and ends.
// Only processes of the same user can reach the holder.
//
// Linux: a lock file and a Unix socket in "<user runtime folder>/<name>/", a folder that only the
// user may enter; the lock (flock) ends with its process, so a killed holder leaves no claim
// behind, and the next holder replaces its socket. Peers of another user are refused as well.
// Windows: a named mutex "Local\<name>-<user's SID>" (per user and session), and a message-only
// window of the same name that receives the requests.
class InstanceClaim {
 public:
  virtual ~InstanceClaim() = default;  // lets the claim go; no request is received after it
};

// Runs on a thread of the claim's own, once for each later start that asks to be shown.
using ShowRequest = std::function<void()>;

// Claims being the running launcher named `name` (the application's identifier). Null when another
// process holds the claim; an error (the operating system's description) when it cannot be told.
[[nodiscard]] std::expected<std::unique_ptr<InstanceClaim>, std::string> claim_instance(
    std::string_view name, ShowRequest on_show);

// Asks the holder of the claim `name` to bring its window to the front, and waits (briefly) until
// it has taken the request. Fails when no holder takes it: none runs, or it is starting or ending.
[[nodiscard]] std::expected<void, std::string> ask_instance_to_show(std::string_view name);

}  // namespace launcher
