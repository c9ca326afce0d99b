#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace launcher {

// The log's text for one diagnostic line: the local date and time to the millisecond with the
// zone's offset, the process, the line with its secrets masked (mask_secrets), a line break:
//   2027-01-04 09:41:07.250 +01:00 [4242] launching FIELD
// Several launchers write to the same log, so the process tells their lines apart.
std::string log_line(std::chrono::system_clock::time_point now, std::chrono::seconds utc_offset,
                     unsigned long process_id, std::string_view line);

// `line` with what may be a secret replaced by "***": the user part of an address
// ("http://user:secret@proxy:3128" becomes "http://***@proxy:3128"), the value after "--pwd", and
// the value of a member or parameter named password ("password":"…", password=…). No diagnostic
// line means to carry one; this keeps the log clean should one ever do so.
std::string mask_secrets(std::string_view line);

}  // namespace launcher
