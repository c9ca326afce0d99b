#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/utf8_path.hpp"
#include "platform/install_paths.hpp"
#include "support/environment.hpp"
#include "support/module_record.hpp"
#include "support/platform_facts.hpp"
#include "support/temp_folder.hpp"

namespace launcher::testing {

// A deployments root in a temporary folder, and the stand-in module (module_recorder) to install
// in it: each started module writes its record, named by MODULE_RECORD, of its folder and its
// arguments.
class LaunchFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(recorder_)) << utf8_of(recorder_); }

  // A deployment folder with the recorder installed as PACK/<name>.
  std::filesystem::path install_module(const std::string& name,
                                       const std::string& deployment = "D") {
    const std::filesystem::path pack = root_ / deployment / "PACK";
    std::filesystem::create_directories(pack);
    std::filesystem::copy_file(recorder_, pack / name);
    return pack / name;
  }

  // Points the next started module at a new record file.
  std::filesystem::path next_record() {
    const std::filesystem::path record = root_ / ("record-" + std::to_string(++records_));
    record_variable_.reset();
    record_variable_.emplace("MODULE_RECORD", utf8_of(record));
    return record;
  }

  std::string launch_marker(const std::string& deployment = "D") const {
    std::ifstream in(root_ / deployment / "LAUNCH", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The root as the settings give it: its text with a trailing separator.
  std::string root_text() const { return utf8_of(root_) + path_separator(); }

  TempFolder folder_;
  const std::filesystem::path root_ = folder_.path();
  const std::filesystem::path recorder_ = test_program("module_recorder");
  std::optional<ScopedEnvironment> record_variable_;
  int records_ = 0;
};

}  // namespace launcher::testing
