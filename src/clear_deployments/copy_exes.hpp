#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace launcher {

// Copies into `to` the files directly inside `from` whose name has an extension (a dot after its
// first character), replacing files of the same name. Sub-folders are not copied; a folder whose
// name has an extension is reported as a line. A folder `from` that cannot be listed copies
// nothing; a failed copy is reported as a line and the others go on. The error, when a copy
// failed, is the line of the first one.
[[nodiscard]] std::expected<void, std::string> copy_exes(const std::filesystem::path& from,
                                                         const std::filesystem::path& to);

}  // namespace launcher
