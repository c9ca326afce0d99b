#pragma once

// The few POSIX calls that the portable test suites use to set up their fixtures (a fresh
// temporary folder, an environment variable), for the Windows build of those suites, which the
// build includes ahead of every test source. The launcher itself uses none of them.

#include <direct.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <random>

// Replaces the trailing "XXXXXX" of `name` and creates that folder; nullptr when it cannot.
inline char* mkdtemp(char* name) {
  const std::size_t length = std::strlen(name);
  if (length < 6 || std::strcmp(name + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = length - 6; i < length; ++i)
      name[i] = kLetters[pick(random)];
    if (::_mkdir(name) == 0)
      return name;
    if (errno != EEXIST)
      return nullptr;
  }
  return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr)
    return 0;
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  return ::_putenv_s(name, "") == 0 ? 0 : -1;
}
