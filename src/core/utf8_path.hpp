#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// Texts from the page, the server and archives are UTF-8, whatever the system's narrow encoding
// (on Windows a path built from a plain std::string would read them in the ANSI code page). Every
// path made from such a text goes through path_from_utf8, and every path shown as text through
// utf8_of. On Windows a name holding an unpaired surrogate gives a text that is not valid UTF-8,
// never an exception.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

}  // namespace launcher
