/*
 * Gives the shared suites the values and path forms that hold on Linux.
 */
#include "support/platform_facts.hpp"

namespace launcher::testing {

const PlatformFacts& platform_facts() {
  static constexpr PlatformFacts facts{
      .path_through_file = "Not a directory",
      .missing_folder = "No such file or directory",
      .names_keep_trailing_dots = true,
      .names_fold_case = false,
      .names_are_bytes = true,
      .path_limit = 4096,
      .temp_folder_variable = "TMPDIR",
      .execute_bits = true,
      .build_tools = true,
  };
  return facts;
}

// The share is a GIO location.
std::string share_location(const std::filesystem::path& archive) {
  return "file://" + archive.string();
}

std::filesystem::path test_program(std::string_view name) {
  // The link /proc/self/exe leads to the running test executable, so the result does not depend on
  // the working folder.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace launcher::testing
