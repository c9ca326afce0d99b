// Started by the owner lock tests: takes the owner lock of the file or folder named by its second
// argument ("file" or "folder" first), a name in its working folder; creates "<name>.ready" once it
// holds it; then waits until it is killed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "platform/owner_lock.hpp"

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const std::filesystem::path target = argv[2];
  auto lock = std::string_view(argv[1]) == "folder" ? launcher::OwnerLock::take_folder(target)
                                                    : launcher::OwnerLock::take_file(target);
  if (!lock || !lock->is_locked())
    return 1;
  std::ofstream(std::filesystem::path(target).concat(".ready")) << "held";
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}
