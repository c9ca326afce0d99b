#pragma once

#include <string>

namespace launcher {

// True when anything (folder or file) exists at `path`, following links; false otherwise,
// including when the path cannot be examined.
bool dir_exists(const std::string& path);

}  // namespace launcher
