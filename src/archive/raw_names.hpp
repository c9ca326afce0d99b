#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

// For each entry of the archive's central directory, in its order: whether the stored name holds
// a NUL byte. libzip hands names out as C strings with NUL bytes replaced, so the raw names are
// read here, from the end-of-central-directory record (ZIP64 included) and the directory itself.
std::expected<std::vector<bool>, std::string> names_holding_nul(
    const std::filesystem::path& zip_file);

}  // namespace launcher
