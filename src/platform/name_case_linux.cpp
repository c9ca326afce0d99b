#include "platform/name_case.hpp"

#include <fcntl.h>
#include <glib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "core/text.hpp"

namespace launcher {

namespace {

// A folder of ext4 or f2fs made case-insensitive (chattr +F) says so in its flags.
bool flagged_case_folding(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  int flags = 0;
  const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return read && (flags & FS_CASEFOLD_FL) != 0;
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char swapped_case(char c) {
  return (c >= 'a' && c <= 'z')   ? static_cast<char>(c - 'a' + 'A')
         : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a')
                                  : c;
}

// Whether the folder's own name, its letters' case swapped, finds the folder itself: then its
// parent folds case, as a whole file system such as FAT does, and so does the folder. Looks up the
// nearest folder above whose name has a letter; writes nothing.
bool found_under_other_case(std::filesystem::path folder) {
  for (; folder.has_relative_path(); folder = folder.parent_path()) {
    std::string name = folder.filename().string();
    if (!std::ranges::any_of(name, is_ascii_letter))
      continue;
    std::ranges::transform(name, name.begin(), swapped_case);
    struct stat original{};
    struct stat other{};
    return ::stat(folder.c_str(), &original) == 0 &&
           ::stat((folder.parent_path() / name).c_str(), &other) == 0 &&
           original.st_dev == other.st_dev && original.st_ino == other.st_ino;
  }
  return false;
}

}  // namespace

bool folder_folds_case(const std::filesystem::path& folder) {
  return flagged_case_folding(folder) || found_under_other_case(folder);
}

std::string case_folded(std::string_view name) {
  if (!is_valid_utf8(name))
    return ascii_lowercase(name);
  // Case-folding Linux file systems compare names folded and in canonical decomposition.
  const std::unique_ptr<gchar, decltype(&g_free)> decomposed(
      g_utf8_normalize(name.data(), static_cast<gssize>(name.size()), G_NORMALIZE_NFD), g_free);
  if (!decomposed)
    return ascii_lowercase(name);
  const std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(decomposed.get(), -1),
                                                         g_free);
  return folded ? std::string(folded.get()) : ascii_lowercase(name);
}

}  // namespace launcher
