#pragma once

#include <expected>
#include <string>

namespace launcher {

// Copies the file at `source` (on Linux a GIO URI such as smb://host/share/file or file:///...)
// to the local path `destination`, replacing a file of that name. Fails with the system's
// description of the problem (host or share unreachable, file missing, access refused, disk full).
[[nodiscard]] std::expected<void, std::string> copy_from_share(const std::string& source,
                                                               const std::string& destination);

}  // namespace launcher
