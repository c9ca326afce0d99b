#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::testing {

// What the shared suites expect where the operating systems differ: one table per platform
// (platform_facts_linux.cpp and platform_facts_windows.cpp).
struct PlatformFacts {
  // The system's text for a path whose parent is a file ("Not a directory" on Linux).
  std::string_view path_through_file;
  // The system's description of a path in a folder that does not exist.
  std::string_view missing_folder;
  // Whether a file name keeps a trailing dot (Windows drops it).
  bool names_keep_trailing_dots;
  // Whether names that differ only in case name one file in the tests' folders (on Windows; on
  // Linux only on a case-folding file system, which the test machines do not use).
  bool names_fold_case;
  // Whether a file name may be any bytes, valid UTF-8 or not (on Windows names are UTF-16).
  bool names_are_bytes;
  // The longest path the file functions take (0 where a test cannot rely on one: on Windows it
  // depends on a system setting, under Wine on where the prefix lies).
  std::size_t path_limit;
  // The environment variable that names the system's temporary folder.
  std::string_view temp_folder_variable;
  // Whether files carry execute bits (on Windows a program is known by its name).
  bool execute_bits;
  // Whether the tests can start the build machine's zip tool and python3, which write archives
  // that the tests' own writer cannot (not from Windows, which has neither).
  bool build_tools;
};

const PlatformFacts& platform_facts();

// The runtime files share setting that names the local file `archive`.
std::string share_location(const std::filesystem::path& archive);

// The helper program `name` that the build puts next to the test executables (".exe" added on
// Windows).
std::filesystem::path test_program(std::string_view name);

}  // namespace launcher::testing
