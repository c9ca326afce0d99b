/*
 * Parses semantic versions from text and orders them. Parsing cuts the build part off first, then
 * the pre-release, and what is left must be three numbers. The comparison relies on what parsing
 * has ensured, namely non-empty pre-release identifiers and no leading zeros in numeric ones.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace launcher {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Takes "0" but refuses "01", and gives nullopt for a number too large for unsigned long long
// rather than a wrapped value.
std::optional<unsigned long long> parse_number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0'))
    return std::nullopt;
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Gives at least one part, and empty parts are kept: "1..2" becomes "1", "" and "2". Callers can
// thus refuse a doubled or trailing separator.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return parts;
    text.remove_prefix(at + 1);
  }
}

// Both numeric: "9" comes before "11" by length, and equal lengths compare digit by digit, so
// nothing is converted or can overflow. A numeric identifier ranks below one with letters or
// hyphens.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size())
      return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  // The build part goes first because it may hold hyphens: in "1.0.0+a-b" the hyphen starts no
  // pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!is_identifier(part))
        return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  bool has_pre = false;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    has_pre = true;
  }
  const auto core = split(text, '.');
  if (core.size() != 3)
    return std::nullopt;
  SemVer version;
  const auto major = parse_number(core[0]);
  const auto minor = parse_number(core[1]);
  const auto patch = parse_number(core[2]);
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  // The flag tells "1.2.3-", whose single empty identifier is refused, from "1.2.3".
  if (has_pre) {
    for (auto part : split(pre, '.')) {
      if (!is_identifier(part))
        return std::nullopt;
      if (is_digits(part) && !parse_number(part))
        return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  return version;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto c = major <=> other.major; c != 0)
    return c;
  if (auto c = minor <=> other.minor; c != 0)
    return c;
  if (auto c = patch <=> other.patch; c != 0)
    return c;
  // A release ranks above any of its pre-releases.
  if (prerelease.empty() || other.prerelease.empty()) {
    // Here true ranks above false, so the side without a pre-release is greater; two releases come
    // out equal.
    return prerelease.empty() <=> other.prerelease.empty();
  }
  const auto common = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifiers(prerelease[i], other.prerelease[i]); c != 0)
      return c;
  }
  // With all shared identifiers equal, the longer list wins: 1.0.0-alpha is below 1.0.0-alpha.1.
  return prerelease.size() <=> other.prerelease.size();
}

}  // namespace launcher
