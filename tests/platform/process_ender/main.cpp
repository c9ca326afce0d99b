// Ends itself as the self-update does: a line written to standard output (buffered, as output to a
// file is), then end_process_now(7) from a worker thread while the main thread waits for it.

#include <cstdio>
#include <thread>

#include "platform/self_executable.hpp"

int main() {
  std::fputs("written before the end\n", stdout);
  std::thread([] { launcher::end_process_now(7); }).join();
  return 0;
}
