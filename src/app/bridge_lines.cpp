/*
 * Builds each answer or event as one JSON object and returns its text; writing it out is left to
 * the caller.
 */
#include "app/bridge_lines.hpp"

namespace launcher {

std::string answer_line(const Json& id, const CommandResult& result) {
  Json line = Json::object();
  line["id"] = id;
  line["ok"] = result.has_value();
  // Exactly one of value and error is present, matching ok.
  if (result) {
    line["value"] = *result;
  } else {
    line["error"] = result.error();
  }
  return dump_json(line);
}

std::string event_line(std::string_view event, const Json& payload) {
  Json line = Json::object();
  line["event"] = std::string(event);
  line["payload"] = payload;
  return dump_json(line);
}

}  // namespace launcher
