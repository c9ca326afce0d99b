#include "support/platform_facts.hpp"

namespace launcher::testing {

const PlatformFacts& platform_facts() {
  static constexpr PlatformFacts facts{
      .path_through_file = "No such file or directory",
      .names_keep_trailing_dots = false,
      .names_are_bytes = false,
  };
  return facts;
}

// The share is any path CopyFileW accepts: a UNC path in the product, a local one here.
std::string share_location(const std::filesystem::path& archive) {
  const std::u8string text = archive.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace launcher::testing
