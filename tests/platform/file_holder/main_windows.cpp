// Started by the tests of files held for a moment, as an antivirus scanner holds a fresh file:
//   file_holder <folder> <file> <milliseconds> <marker>
// waits until a folder whose path starts with <folder> (a folder and the start of a name in it,
// from the working folder) holds <file> (a path inside it) and that file lets itself be opened with
// no sharing, which it does as soon as its writer has closed it; creates <marker> in the working
// folder; holds the file for <milliseconds>; then closes it, creates "<marker>.released" and ends.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The file in the first folder whose path starts with `pattern`, when that folder is there.
fs::path find_target(const fs::path& pattern, const fs::path& file) {
  const fs::path parent = pattern.has_parent_path() ? pattern.parent_path() : fs::path(".");
  const std::string prefix = pattern.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with(prefix))
      return it->path() / file;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  const fs::path pattern = argv[1];
  const fs::path file = argv[2];
  const auto hold = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
  const fs::path marker = argv[4];
  HANDLE handle = INVALID_HANDLE_VALUE;
  while (handle == INVALID_HANDLE_VALUE) {
    if (const fs::path target = find_target(pattern, file); !target.empty()) {
      handle = ::CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE)
      ::Sleep(1);
  }
  std::ofstream(marker) << "held";
  ::Sleep(hold);
  ::CloseHandle(handle);
  std::ofstream(fs::path(marker).concat(".released")) << "released";
  return 0;
}
