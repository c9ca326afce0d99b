#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "core/command_result.hpp"
#include "core/json.hpp"

namespace launcher {

class PageHttp;

// The page's facilities behind the shell's message handler. Each message is one JSON text:
//   {"id": 7, "kind": "invoke", "cmd": "...", "args": {...}}   a command of the table
//   {"id": 8, "kind": "http", ...}                              a request (see PageHttp)
//   {"id": 9, "kind": "open", "url": "https://..."}             an address in the default browser
//   {"id": 10, "kind": "listen", "event": "progress"}           a subscription (events reach every
//   page)
// Every other kind is refused: the window, dialogs, notifications and programs stay out of reach.
class PageBridge {
 public:
  using OpenInBrowser = std::function<std::expected<void, std::string>(const std::string& address)>;
  // Receives the script that hands one answer to the page; called on the main loop's thread.
  using Answer = std::function<void(std::string script)>;

  PageBridge(const CommandTable& commands, PageHttp* http, OpenInBrowser open_in_browser)
      : commands_(commands), http_(http), open_in_browser_(std::move(open_in_browser)) {}

  // Called on the main loop's thread. A message with an id is answered exactly once; one without
  // a usable id cannot be answered and is reported on standard error. A message larger than
  // kMaxJsonMessageBytes, nested deeper than kMaxJsonDepth or not JSON is refused unread; it is
  // answered when it begins with its id, as the page writes its messages.
  void handle(std::string_view message, Answer answer) const;

 private:
  const CommandTable& commands_;
  PageHttp* http_;
  OpenInBrowser open_in_browser_;
};

// window.__ornevaldisReply(id, {"ok": true, "value": ...} | {"ok": false, "error": ...})
std::string reply_script(const Json& id, const CommandResult& result);
// window.__ornevaldisEmit(event, payload)
std::string emit_script(std::string_view event, const Json& payload);

}  // namespace launcher
