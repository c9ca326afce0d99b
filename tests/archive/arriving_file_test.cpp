/*
 * Checks that a byte range of a file can be read while the file is still being written. A reader
 * thread pulls the range through a small buffer, while the test thread appends bytes and announces
 * them on the shared ArrivingFile, or ends the wait early. The result is looked at only after the
 * reader is joined.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "archive/streamed/arriving_file.hpp"
#include "archive/zip_fixture.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::semi_random_bytes;
using launcher::testing::TempFolder;

// Reads the whole range through a small buffer; nothing when a read answered nothing.
std::optional<std::string> read_range(ArrivingFile& file, std::uint64_t offset,
                                      std::uint64_t size) {
  ArrivingRange range(file, offset, size);
  std::string bytes;
  // Five bytes, so that a range takes many reads and does not line up with the writer's pieces of
  // seven.
  std::vector<unsigned char> buffer(5);
  for (;;) {
    const auto read = range.read(buffer);
    if (!read)
      return std::nullopt;
    // Zero bytes means the end of the range, whereas an empty answer means the rest cannot come.
    if (*read == 0)
      return bytes;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), *read);
  }
}

TEST(ArrivingFile, ARangeIsReadAsTheWriterAppendsIt) {
  TempFolder temp;
  const auto path = temp.path() / "growing";
  const std::string content = semi_random_bytes(5000, 1);
  std::ofstream out(path, std::ios::binary);
  ArrivingFile file(path, std::stop_token{});

  std::optional<std::string> read;
  std::thread reader([&] { read = read_range(file, 1000, 3000); });
  for (std::size_t at = 0; at < content.size(); at += 7) {
    const auto piece = std::min<std::size_t>(7, content.size() - at);
    // Flushed before it is announced: bytes still in the stream's buffer would not be in the file
    // for the reader to find.
    out.write(content.data() + at, static_cast<std::streamsize>(piece));
    out.flush();
    file.arrived(at + piece);
  }
  reader.join();
  EXPECT_EQ(read, content.substr(1000, 3000));
}

// A reader waiting for bytes that will never come is let go, whatever the reason.
TEST(ArrivingFile, AWaitingReaderEndsWhenTheBytesCannotCome) {
  struct Case {
    std::string label;
    std::function<void(ArrivingFile&, std::stop_source&)> end;
  };
  const std::vector<Case> cases = {
      {"the file is complete before the range ends",
       [](ArrivingFile& file, std::stop_source&) { file.complete(150); }},
      {"the file is abandoned", [](ArrivingFile& file, std::stop_source&) { file.abandon(); }},
      {"a stop is requested", [](ArrivingFile&, std::stop_source& stop) { stop.request_stop(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder temp;
    const auto path = temp.path() / "growing";
    std::ofstream(path, std::ios::binary) << semi_random_bytes(150, 2);
    std::stop_source stop;
    ArrivingFile file(path, stop.get_token());
    // The range runs from 50 to 250, so 50 bytes can be read at once and the rest must be waited
    // for.
    file.arrived(100);

    std::optional<std::string> read = "not read yet";
    std::thread reader([&] { read = read_range(file, 50, 200); });
    // This may run before or after the reader starts to wait; the outcome must be the same.
    c.end(file, stop);
    reader.join();
    EXPECT_EQ(read, std::nullopt);
  }
}

}  // namespace
}  // namespace launcher
