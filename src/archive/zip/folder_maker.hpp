#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

namespace launcher {

// Creates folders below the destination, remembering the ones already made so that the entries of
// one folder cost one check, not one per entry.
class FolderMaker {
 public:
  explicit FolderMaker(std::filesystem::path root) : root_(std::move(root)) {}

  // Creates `relative` ("/" between components, empty for the destination itself) and its
  // missing parents.
  [[nodiscard]] std::expected<void, std::string> ensure(const std::string& relative);

 private:
  std::error_code make(const std::string& relative);

  std::filesystem::path root_;
  std::unordered_set<std::string> known_;
};

// The folder part of a checked relative name: "a/b" for "a/b/c", empty for "c".
std::string parent_of(const std::string& relative);

}  // namespace launcher
