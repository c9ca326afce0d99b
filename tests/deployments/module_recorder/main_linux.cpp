// A stand-in module for the launch tests. It writes what it was started with to the file named by
// the variable MODULE_RECORD (inherited from the launcher): its current folder, then each element
// of its argument vector, each followed by a NUL byte. The file is written under another name and
// renamed, so a test that sees it sees it whole.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("MODULE_RECORD");
  if (record == nullptr)
    return 2;
  std::string content;
  char cwd[4096];
  content += getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?";
  content.push_back('\0');
  for (int i = 0; i < argc; ++i) {
    content += argv[i];
    content.push_back('\0');
  }
  const std::string partial = std::string(record) + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr)
    return 3;
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
  return std::rename(partial.c_str(), record) == 0 ? 0 : 4;
}
