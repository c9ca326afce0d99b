/*
 * Reads the central directory and flags, record by record, the names holding a NUL byte; flags are
 * matched to entries by position, so the order matters.
 */
#include "archive/raw_names.hpp"

#include "archive/central_directory.hpp"
#include "core/try.hpp"

namespace launcher {

std::expected<std::vector<bool>, std::string> names_holding_nul(
    const std::filesystem::path& zip_file) {
  const auto directory = TRY(read_central_directory(zip_file));
  std::vector<bool> holds_nul;
  holds_nul.reserve(directory.records.size());
  for (const auto& record : directory.records)
    holds_nul.push_back(record.raw_name.find('\0') != std::string::npos);
  return holds_nul;
}

}  // namespace launcher
