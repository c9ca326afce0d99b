#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A semantic version (MAJOR.MINOR.PATCH, optional "-prerelease" and "+build"), ordered by the
// usual precedence rules: build metadata is ignored, a pre-release sorts below its release, and
// pre-release identifiers compare numerically when both are numbers, as text otherwise.
struct SemVer {
  unsigned long long major = 0;
  unsigned long long minor = 0;
  unsigned long long patch = 0;
  std::vector<std::string> prerelease;

  // Strict parse; nullopt for anything that is not a semantic version (no leading "v", no missing
  // parts, no leading zeros in numbers).
  static std::optional<SemVer> parse(std::string_view text);

  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace launcher
