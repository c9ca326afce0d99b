// Started by the log file tests, two at once: waits until "<log>.go" exists, then appends
// <count> lines "<tag> <number> <padding>" to the log file <log> with the limits <max bytes> and
// <kept files>, one append each; creates "<log>.<tag>.done" and waits until it is killed.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/log_file.hpp"

int main(int argc, char** argv) {
  if (argc != 6)
    return 2;
  const std::filesystem::path log = argv[1];
  const std::string tag = argv[2];
  const int count = std::stoi(argv[3]);
  launcher::LogFile file(log,
                         {.max_bytes = std::stoull(argv[4]), .kept_files = std::stoi(argv[5])});
  std::filesystem::path go = log;
  go += ".go";
  while (!std::filesystem::exists(go))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    std::string line = tag;
    line.append(" ").append(6 - number.size(), '0').append(number).append(" ");
    line.append(40 + (i % 37), tag[0]).append("\n");
    (void)file.append(line);
  }
  std::filesystem::path done = log;
  done += "." + tag + ".done";
  std::ofstream(done) << "done";
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}
