/*
 * Sets a variable with setenv, overwriting a value already there, and unsets it by the kept name
 * at the end.
 */
#include <cstdlib>

#include <utility>

#include "support/environment.hpp"

namespace launcher::testing {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  ::unsetenv(name_.c_str());
}

}  // namespace launcher::testing
