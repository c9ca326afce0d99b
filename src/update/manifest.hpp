#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/semver.hpp"

namespace launcher {

// Where the package of one target is and its minisign signature (the .minisig text).
struct UpdatePackage {
  std::string url;
  std::string signature;
};

// The release host's manifest, reduced to what the check needs for one target.
struct UpdateManifest {
  std::string version_text;
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  UpdatePackage package;
};

// Reads the manifest JSON: `version` (semantic), optional `notes` and `pub_date` texts, and the
// package under `platforms.<target>` or, when there is no entry for the target, at top level
// (`url` and `signature`). Fails with a reason for anything else, including no package for the
// target.
[[nodiscard]] std::expected<UpdateManifest, std::string> parse_update_manifest(
    std::string_view body, std::string_view target);

}  // namespace launcher
