#pragma once

#include <string>
#include <string_view>

#include "core/command_result.hpp"
#include "core/json.hpp"

namespace launcher {

// The lines launcher-bridge writes on standard output, one JSON text each:
//   {"id":1,"ok":true,"value":true}                 an answer
//   {"id":2,"ok":false,"error":"..."}               a failure
//   {"event":"progress","payload":{...}}            an event
// Texts that are not valid UTF-8 (a path of the system, say) are repaired, never thrown on.
std::string answer_line(const Json& id, const CommandResult& result);
std::string event_line(std::string_view event, const Json& payload);

}  // namespace launcher
