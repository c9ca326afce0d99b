#include "clear_deployments/copy_exes.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "core/console.hpp"
#include "core/text.hpp"
#include "core/utf8_path.hpp"
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

bool has_extension(const std::string& name) {
  return name.find('.', 1) != std::string::npos;
}

// The safety copy of one file. A second name for the same data (a hard link) keeps the bytes when
// the first name is removed, which is what the copy is for, without writing them again; a file
// system without hard links gets a byte copy. A file already at `target` is replaced by a byte
// copy, unless it already is the same file.
std::error_code copy_one(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(target, error))) {
    fs::create_hard_link(source, target, error);
    if (!error)
      return {};
  } else if (fs::equivalent(source, target, error)) {
    return {};
  } else {
    // Removed rather than overwritten: the MinGW standard library's copy_file takes any two files
    // of one volume for the same file (Windows gives them no inode number) and refuses to
    // overwrite with "File exists".
    fs::remove(target, error);
    if (error)
      return error;
  }
  error.clear();
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  return error;
}

}  // namespace

std::expected<void, std::string> copy_exes(const fs::path& from, const fs::path& to) {
  const auto entries = list_folder(from);
  if (!entries)
    return {};
  std::vector<fs::path> names;
  for (const auto& entry : *entries) {
    fs::path name = entry.path.filename();
    if (has_extension(utf8_of(name)))
      names.push_back(std::move(name));
  }

  std::error_code error;
  std::expected<void, std::string> copied;
  for (const auto& name : names) {
    // Lines carry the name as text; the file itself is found by its real name.
    const std::string shown = utf8_lossy(utf8_of(name));
    const fs::path source = from / name;
    if (!fs::is_regular_file(source, error)) {
      print_line("exec_path n'est pas un fichier, ca ne devrait pas arriver... 🧐");
      continue;
    }
    if (const auto failed = copy_one(source, to / name)) {
      const std::string line = "Erreur lors de la copie de " + shown + ": " + failed.message();
      print_line(line);
      if (copied)
        copied = std::unexpected(line);
    }
  }
  return copied;
}

}  // namespace launcher
