#include "archive/raw_names.hpp"
#include "core/utf8_path.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

namespace launcher {

namespace {
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xffff;

std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | p[i];
  return value;
}

bool read(std::ifstream& file, void* buffer, std::size_t size) {
  file.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount()) == size;
}

bool read_at(std::ifstream& file, std::uint64_t offset, void* buffer, std::size_t size) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  return file && read(file, buffer, size);
}

const std::string kDamaged = "Damaged zip archive: central directory unreadable";
}  // namespace

std::expected<std::vector<bool>, std::string> names_holding_nul(
    const std::filesystem::path& zip_file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(zip_file, error);
  std::ifstream file(zip_file, std::ios::binary);
  if (error || !file)
    return std::unexpected("Cannot open zip archive " + utf8_of(zip_file));
  if (size < kEndSize)
    return std::unexpected(kDamaged);

  // The end record is the last signature whose comment reaches exactly to the end of the file.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(file, size - tail_size, tail.data(), tail.size()))
    return std::unexpected(kDamaged);
  std::int64_t end_at = -1;
  for (std::int64_t i = static_cast<std::int64_t>(tail_size - kEndSize); i >= 0; --i) {
    const unsigned char* p = tail.data() + i;
    if (le(p, 4) == kEndSignature && i + kEndSize + le(p + 20, 2) == tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at < 0)
    return std::unexpected(kDamaged);
  const unsigned char* end = tail.data() + end_at;
  std::uint64_t entries = le(end + 10, 2);
  std::uint64_t directory_offset = le(end + 16, 4);

  const std::uint64_t end_offset = size - tail_size + static_cast<std::uint64_t>(end_at);
  if (end_offset >= kZip64LocatorSize) {
    std::array<unsigned char, kZip64LocatorSize> locator{};
    if (read_at(file, end_offset - kZip64LocatorSize, locator.data(), locator.size()) &&
        le(locator.data(), 4) == kZip64LocatorSignature) {
      std::array<unsigned char, 56> record{};
      if (!read_at(file, le(locator.data() + 8, 8), record.data(), record.size()) ||
          le(record.data(), 4) != kZip64EndSignature) {
        return std::unexpected(kDamaged);
      }
      entries = le(record.data() + 32, 8);
      directory_offset = le(record.data() + 48, 8);
    }
  }

  file.clear();
  file.seekg(static_cast<std::streamoff>(directory_offset));
  if (!file)
    return std::unexpected(kDamaged);
  std::vector<bool> holds_nul;
  holds_nul.reserve(std::min<std::uint64_t>(entries, 1u << 20));
  std::vector<char> name;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::array<unsigned char, kCentralSize> header{};
    if (!read(file, header.data(), header.size()) || le(header.data(), 4) != kCentralSignature) {
      return std::unexpected(kDamaged);
    }
    const auto name_length = static_cast<std::size_t>(le(header.data() + 28, 2));
    const auto skip =
        static_cast<std::streamoff>(le(header.data() + 30, 2) + le(header.data() + 32, 2));
    name.resize(name_length);
    if (!read(file, name.data(), name.size()))
      return std::unexpected(kDamaged);
    file.ignore(skip);  // reads on through the buffer, where a seek would drop it
    holds_nul.push_back(std::memchr(name.data(), 0, name.size()) != nullptr);
  }
  return holds_nul;
}

}  // namespace launcher
