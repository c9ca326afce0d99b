/*
 * Cuts a text at each newline, keeping empty lines but adding none after a final newline.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.hpp"

namespace launcher::testing {

// The lines of captured output, without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // An unended last line still counts: "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a".
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

}  // namespace launcher::testing
