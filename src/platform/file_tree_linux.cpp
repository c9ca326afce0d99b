/*
 * Answers the one-level file-tree steps through the error_code overloads of std::filesystem, so
 * that file-system failures come back as values rather than exceptions. entry_kind and list_folder
 * read an entry's own status, without following links, and share kind_of to sort it. No state is
 * kept between calls.
 */
#include "platform/file_tree.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {
EntryKind kind_of(fs::file_type type) {
  switch (type) {
    case fs::file_type::not_found:
      return EntryKind::Missing;
    case fs::file_type::regular:
      return EntryKind::File;
    case fs::file_type::directory:
      return EntryKind::Folder;
    case fs::file_type::symlink:
      return EntryKind::Link;
    default:
      return EntryKind::Other;
  }
}
}  // namespace

std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  // Tested before the error: for a missing path symlink_status may set the error as well, and that
  // must read as Missing, not as a failure.
  if (status.type() == fs::file_type::not_found)
    return EntryKind::Missing;
  if (error)
    return std::unexpected(error);
  return kind_of(status.type());
}

std::expected<std::uint64_t, std::error_code> file_size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error)
    return std::unexpected(error);
  return size;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(const fs::path& folder) {
  std::vector<FolderEntry> entries;
  std::error_code error;
  // A folder that cannot be opened leaves the error set, so the loop is skipped and the check
  // after it reports.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto status = it->symlink_status(error);
    if (error)
      return std::unexpected(error);
    entries.push_back({it->path(), kind_of(status.type())});
  }
  if (error)
    return std::unexpected(error);
  return entries;
}

std::expected<bool, std::error_code> make_folder(const fs::path& folder) {
  std::error_code error;
  const bool made = fs::create_directory(folder, error);
  if (error)
    return std::unexpected(error);
  return made;
}

std::error_code remove_entry(const fs::path& path) {
  std::error_code error;
  // Nothing at the path gives false without an error; a link goes itself, not its target.
  fs::remove(path, error);
  return error;
}

std::error_code move_entry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

}  // namespace launcher
