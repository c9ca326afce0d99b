#pragma once

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace launcher::testing {

// The record that the module_recorder test program writes when it is started: its working folder,
// then its argument vector, separated by NUL bytes. Waits (up to 20 s) until the record holds
// something; empty when it never does.
inline std::vector<std::string> wait_for_module_record(const std::filesystem::path& record) {
  for (int i = 0; i < 2000; ++i) {
    const std::string content = read_file(record);
    if (!content.empty()) {
      std::vector<std::string> parts;
      std::istringstream split(content);
      for (std::string part; std::getline(split, part, '\0');)
        parts.push_back(part);
      return parts;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

}  // namespace launcher::testing
