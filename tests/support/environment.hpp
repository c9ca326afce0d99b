#pragma once

#include <string>

namespace launcher::testing {

// Sets an environment variable of the test process for the lifetime of the object, then removes
// it (environment_linux.cpp, environment_windows.cpp).
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
};

}  // namespace launcher::testing
