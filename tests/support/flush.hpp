#pragma once

#include <filesystem>

namespace launcher::testing {

// Writes the file's data to its disk, so that the blocks it takes are counted as used
// (flush_linux.cpp: fsync, flush_windows.cpp: FlushFileBuffers). Throws when it cannot.
void flush_to_disk(const std::filesystem::path& file);

}  // namespace launcher::testing
