#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace launcher {

// The browser engine's runtime files that must lie directly in the required-files folder, in the
// order they are looked for.
inline constexpr std::array<std::string_view, 20> kRequiredFiles = {
    "AccessibleMarshal.dll",
    "breakpadinjector.dll",
    "d3dcompiler_47.dll",
    "freebl3.dll",
    "icudt56.dll",
    "icuin56.dll",
    "icuuc56.dll",
    "lgpllibs.dll",
    "libEGL.dll",
    "libGLESv2.dll",
    "mozglue.dll",
    "nss3.dll",
    "nssckbi.dll",
    "nssdbm3.dll",
    "sandboxbroker.dll",
    "softokn3.dll",
    "xul.dll",
    "plugin-container.exe",
    "plugin-hang-ui.exe",
    "omni.ja",
};

// The archive on the server's share that holds them, and the name of its local copy.
inline constexpr std::string_view kArchiveName = "launcher-required-files.zip";

// True when an entry of any kind (a folder counts) exists for every required name in `folder`
// (a folder text with a trailing separator). Stops at the first name that cannot be queried.
bool check_required_files(const std::string& folder);

// Creates `folder` with its parents, copies the archive from `share_uri` into it, unpacks it there
// and deletes the copy. A failed unpacking is only reported on standard output; the result fails
// when the folder cannot be made, the copy fails or the copy cannot be deleted.
[[nodiscard]] std::expected<void, std::string> install_required_files(const std::string& folder,
                                                                      const std::string& share_uri);

}  // namespace launcher
