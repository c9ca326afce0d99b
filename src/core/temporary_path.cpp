/*
 * Makes randomly named temporary paths and ties their removal to an owner object. create_folder()
 * and reserve_file_name() draw names until one is unused, up to 100 times, and return an owner;
 * the folder then exists, while the file name is only a name. Ownership moves by emptying the
 * source's path, and remove_now() does nothing for an empty path, so an owner that was moved from
 * removes nothing.
 */
#include "core/temporary_path.hpp"

#include <random>
#include <system_error>
#include <utility>

#include "core/utf8_path.hpp"

namespace launcher {

namespace fs = std::filesystem;

std::string random_alphanumerics(std::size_t count) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, seeded on that thread's first call, so drawing needs no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text.push_back(kAlphabet[pick(random)]);
  return text;
}

TemporaryPath::TemporaryPath(TemporaryPath&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

TemporaryPath& TemporaryPath::operator=(TemporaryPath&& other) noexcept {
  // Without this test a self-move would delete the path it is meant to keep.
  if (this != &other) {
    remove_now();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TemporaryPath::~TemporaryPath() {
  remove_now();
}

void TemporaryPath::remove_now() {
  if (path_.empty())
    return;
  // Removal also runs from the destructor, so failures are swallowed; a path that was never
  // created is no error for remove_all().
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  path_.clear();
}

fs::path TemporaryPath::release() {
  return std::exchange(path_, {});
}

std::expected<TemporaryPath, std::string> TemporaryPath::create_folder(std::string_view prefix,
                                                                       const fs::path& parent) {
  std::error_code error;
  const fs::path base = parent.empty() ? fs::temp_directory_path(error) : parent;
  if (error)
    return std::unexpected("Cannot find the temporary folder: " + error.message());
  // create_directory reports whether this call made the folder, so two callers never share one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / path_from_utf8(std::string(prefix) + random_alphanumerics(6));
    // False without an error means the folder was already there, so another name is drawn; a real
    // error ends the loop at once.
    if (fs::create_directory(candidate, error))
      return TemporaryPath(std::move(candidate));
    if (error) {
      return std::unexpected("Cannot create temporary folder " + utf8_of(candidate) + ": " +
                             error.message());
    }
  }
  return std::unexpected(std::string("Cannot create temporary folder: every name drawn was taken"));
}

std::expected<TemporaryPath, std::string> TemporaryPath::reserve_file_name(
    std::string_view prefix, std::string_view suffix) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error)
    return std::unexpected("Cannot find the temporary folder: " + error.message());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        base / path_from_utf8(std::string(prefix) + random_alphanumerics(12) + std::string(suffix));
    // symlink_status() does not follow links, so a dangling link also counts as a taken name.
    if (!fs::exists(fs::symlink_status(candidate, error)))
      return TemporaryPath(std::move(candidate));
  }
  return std::unexpected(std::string("Cannot name a temporary file: every name drawn was taken"));
}

}  // namespace launcher
