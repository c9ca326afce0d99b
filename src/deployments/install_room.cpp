#include "deployments/install_room.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

#include "platform/disk_space.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

fs::path nearest_existing(fs::path path) {
  std::error_code error;
  // The root of a path is its own parent, so without the has_relative_path() test a missing drive
  // would loop forever.
  while (!fs::exists(path, error) && path.has_relative_path())
    path = path.parent_path();
  return path;
}

[[nodiscard]] std::expected<void, std::string> fits(std::string_view name, const fs::path& where,
                                                    std::uint64_t need) {
  const auto free = free_disk_space(where);
  if (!free || *free >= need)
    return {};
  return std::unexpected(fmt::format("Not enough disk space to install {}: {} needed, {} free",
                                     name, size_text(need), size_text(*free)));
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000)
    return fmt::format("{} bytes", bytes);
  constexpr std::array<const char*, 5> units{"kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // Moves on at 999.95, where one decimal would round up to 1000.0: 999,960 bytes show as "1.0
  // MB", not "1000.0 kB".
  while (value >= 999.95 && unit + 1 < units.size()) {
    value /= 1000;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, units[unit]);
}

std::expected<void, std::string> check_install_room(std::string_view name,
                                                    const fs::path& temp_folder,
                                                    const fs::path& root,
                                                    std::uint64_t archive_size) {
  // A Content-Length near 2^64 would wrap: no disk holds a third of that anyway.
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  archive_size = std::min(archive_size, kLargest / (kInstallSizeFactor + 1));
  return check_room(name, temp_folder, archive_size, root, archive_size * kInstallSizeFactor);
}

std::expected<void, std::string> check_room(std::string_view name, const fs::path& temp_folder,
                                            std::uint64_t temp_size, const fs::path& root,
                                            std::uint64_t install_size) {
  const fs::path install_place = nearest_existing(root);
  if (same_file_system(temp_folder, install_place))
    return fits(name, install_place, temp_size + install_size);
  if (auto archive_fits = fits(name, temp_folder, temp_size); !archive_fits)
    return archive_fits;
  return fits(name, install_place, install_size);
}

}  // namespace launcher
