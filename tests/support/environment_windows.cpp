#include <cstdlib>
#include <utility>

#include "support/environment.hpp"

namespace launcher::testing {

// The C runtime's copy of the environment, which getenv (and so libcurl) reads; an empty value
// removes the variable.
ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  ::_putenv_s(name_.c_str(), value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  ::_putenv_s(name_.c_str(), "");
}

}  // namespace launcher::testing
