/*
 * Takes a message text from the page, works out what it asks for and has the outcome sent back as
 * a script. PageBridge::handle checks the size first, then parses, then requires a usable id, and
 * only after that looks at the kind and passes the work to the command table, the http side or the
 * browser opener. Results travel as a CommandResult into reply_script, which wraps them in an
 * envelope with "ok" and either "value" or "error".
 */
#include "shell/page_bridge.hpp"

#include <fmt/format.h>

#include <memory>
#include <optional>

#include "core/console.hpp"
#include "shell/page_http.hpp"
#include "shell/url_allow_list.hpp"

namespace launcher {

namespace {

// JSON as a script literal; texts that are not valid UTF-8 are repaired rather than thrown on.
std::string script_literal(const Json& value) {
  return dump_json(value);
}

// Gives a pointer into `object`, so the result must not outlive it; null means the member is
// absent, which callers test before reading.
const Json* member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The id of a message that is not read as a whole (too large, too deep, not JSON), when the
// message begins with it as the page writes them: {"id":12,... or {"id":"name",... (a text
// without escapes). Nothing else is looked at.
std::optional<Json> leading_id(std::string_view text) {
  std::size_t pos = 0;
  const auto skip_space = [&] {
    while (pos < text.size() &&
           (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
      ++pos;
    }
  };
  const auto take = [&](std::string_view expected) {
    skip_space();
    if (text.substr(pos, expected.size()) != expected)
      return false;
    pos += expected.size();
    return true;
  };
  if (!take("{") || !take("\"id\"") || !take(":"))
    return std::nullopt;
  skip_space();
  const std::size_t start = pos;
  if (pos < text.size() && text[pos] == '"') {
    const std::size_t end = text.find_first_of("\"\\", pos + 1);
    // The search also stops at a backslash, so a text with an escape is turned away here. The
    // limit leaves room for 255 bytes between the quotes.
    if (end == std::string_view::npos || text[end] != '"' || end - pos > 256)
      return std::nullopt;
    pos = end + 1;
  } else {
    if (pos < text.size() && text[pos] == '-')
      ++pos;
    // Takes at most 19 characters, a minus sign included, which keeps the number within 64 bits.
    // For {"id":12, the literal is "12"; an empty one or a lone "-" gets through here and is
    // discarded by the parser below.
    while (pos < text.size() && pos - start < 19 && text[pos] >= '0' && text[pos] <= '9')
      ++pos;
  }
  const std::string_view literal = text.substr(start, pos - start);
  // The value must really end here: without this check 12.5 or a number of 20 digits would be cut
  // short and the answer would go to a different id.
  if (!take(",") && !take("}"))
    return std::nullopt;
  Json parsed = Json::parse(literal, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !(parsed.is_number_integer() || parsed.is_string()))
    return std::nullopt;
  return parsed;
}

}  // namespace

std::string reply_script(const Json& id, const CommandResult& result) {
  Json envelope = Json::object();
  envelope["ok"] = result.has_value();
  if (result) {
    envelope["value"] = *result;
  } else {
    envelope["error"] = result.error();
  }
  return fmt::format("window.__ornevaldisReply({}, {});", script_literal(id),
                     script_literal(envelope));
}

std::string emit_script(std::string_view event, const Json& payload) {
  return fmt::format("window.__ornevaldisEmit({}, {});", script_literal(Json(std::string(event))),
                     script_literal(payload));
}

void PageBridge::handle(std::string_view text, Answer answer) const {
  // A message is read whole only when it is small and shallow enough; otherwise it is refused,
  // answered when its id can be read from its start.
  auto refuse = [&](const std::string& why) {
    // `answer` is captured by reference, so this may run only before `answer` is moved into
    // `reply` further down.
    if (const auto id = leading_id(text)) {
      answer(reply_script(*id, command_failure("message refused: " + why)));
    } else {
      print_error_line("page message without an id ignored");
    }
  };
  if (text.size() > kMaxJsonMessageBytes) {
    refuse(fmt::format("longer than {} bytes", kMaxJsonMessageBytes));
    return;
  }
  const auto read = parse_json(text);
  if (!read) {
    refuse(json_fault_text(read.error()));
    return;
  }
  const Json& message = *read;
  const Json* id = message.is_object() ? member(message, "id") : nullptr;
  if (id == nullptr || !(id->is_number_integer() || id->is_string())) {
    print_error_line("page message without an id ignored");
    return;
  }
  // Holds its own copy of the id and owns `answer`, because a command or request may finish after
  // this function has returned and the parsed message is gone.
  auto reply = [answer = std::move(answer), id = *id](CommandResult result) {
    answer(reply_script(id, result));
  };

  const Json* kind = member(message, "kind");
  const std::string kind_text =
      kind != nullptr && kind->is_string() ? kind->get<std::string>() : "";

  if (kind_text == "invoke") {
    const Json* cmd = member(message, "cmd");
    if (cmd == nullptr || !cmd->is_string()) {
      reply(command_failure("invoke message without a command name"));
      return;
    }
    const Json* args = member(message, "args");
    commands_.dispatch(cmd->get<std::string>(), args != nullptr ? *args : Json::object(),
                       std::move(reply));
  } else if (kind_text == "http") {
    if (http_ == nullptr) {
      reply(command_failure("http requests are not available"));
      return;
    }
    http_->request(message, std::move(reply));
  } else if (kind_text == "open") {
    const Json* url = member(message, "url");
    if (url == nullptr || !url->is_string() || !may_open_in_browser(url->get<std::string>())) {
      reply(command_failure("not allowed to open this address: only http:// and https:// are"));
      return;
    }
    auto opened = open_in_browser_(url->get<std::string>());
    reply(opened ? CommandResult(Json()) : command_failure(opened.error()));
  } else if (kind_text == "listen") {
    const Json* event = member(message, "event");
    if (event == nullptr || !event->is_string()) {
      reply(command_failure("listen message without an event name"));
      return;
    }
    // Nothing is recorded for the event name; the page just gets a null value as success.
    reply(Json());
  } else {
    reply(command_failure(
        fmt::format("{} is not allowed", kind_text.empty() ? "message" : kind_text)));
  }
}

}  // namespace launcher
