#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "archive/stream_fixture.hpp"
#include "archive/streamed/streamed_zip.hpp"
#include "archive/zip/extract_zip.hpp"
#include "archive/zip_fixture.hpp"
#include "support/small_file_system.hpp"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using launcher::testing::bzip2_zeros;
using launcher::testing::deflated_zeros;
using launcher::testing::PeakUse;
using launcher::testing::raw_zip;
using launcher::testing::RawEntrySpec;
using launcher::testing::SmallFileSystem;
using launcher::testing::stream_into;
using launcher::testing::TempFolder;
using launcher::testing::write_file;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kBuffer = kMiB;  // the most any decoder hands over at once
constexpr std::string_view kDamaged = "Cannot read entry bomb.bin: damaged compressed data";

struct Path {
  std::string label;
  // The extraction's failure, in the whole-file extraction's words; a fallback of the stream is
  // followed by that extraction, as the download does.
  std::function<std::string(const fs::path& zip, const fs::path& dest)> extract;
};

std::string streamed(const fs::path& zip, const fs::path& dest, unsigned threads) {
  const auto result = stream_into(zip, dest, std::size_t{64} * 1024, nullptr, threads);
  if (!result)
    return result.error();
  if (result->outcome == StreamedZipResult::Outcome::Installed)
    return "installed";
  EXPECT_EQ(result->reason, "entry bomb.bin: damaged compressed data");
  fs::remove_all(dest);
  const auto whole = extract_zip(zip, dest, {.workers = Workers::Parallel});
  return whole ? "installed" : whole.error();
}

std::string whole_file(const fs::path& zip, const fs::path& dest, Workers workers) {
  const auto result = extract_zip(zip, dest, {.workers = workers});
  return result ? "installed" : result.error();
}

// Every decoder, on every path, stops an entry at the size it announced: Deflate through ISA-L
// (zlib on Windows) and through libdeflate in memory, or zlib with its size behind a descriptor;
// BZIP2 through our block decoder or libbz2; Stored data that runs on. An entry whose size comes
// only after its data stops at kUnannouncedEntryCap in the stream and then at the size its central
// record announces.
TEST(AnnouncedSize, DataThatDecodesPastItStopsThereOnEveryPath) {
  const std::string deflate_bomb = deflated_zeros(200);
  const std::string bzip2_bomb = bzip2_zeros(300);
  struct Bomb {
    std::string label;
    RawEntrySpec entry;
  };
  const Bomb bombs[] = {
      {"Deflate, 5 MiB announced, 200 MiB decoded",
       {"bomb.bin", ZIP_CM_DEFLATE, deflate_bomb, 5 * kMiB}},
      {"Deflate, 1 MiB announced (decoded in memory)",
       {"bomb.bin", ZIP_CM_DEFLATE, deflate_bomb, kMiB}},
      {"BZIP2, 10 bytes announced, 300 MB decoded", {"bomb.bin", ZIP_CM_BZIP2, bzip2_bomb, 10}},
      {"Stored, 1 MiB announced, 8 MiB of data",
       {"bomb.bin", ZIP_CM_STORE, std::string(8 * kMiB, 'x'), kMiB}},
      {"Deflate behind a data descriptor",
       {"bomb.bin", ZIP_CM_DEFLATE, deflate_bomb, 5 * kMiB, 0, true}},
      {"BZIP2 behind a data descriptor", {"bomb.bin", ZIP_CM_BZIP2, bzip2_bomb, 10, 0, true}},
  };
  const Path paths[] = {
      {"streamed on the reading thread",
       [](const fs::path& zip, const fs::path& dest) { return streamed(zip, dest, 0); }},
      {"streamed with decoding threads",
       [](const fs::path& zip, const fs::path& dest) { return streamed(zip, dest, 2); }},
      {"whole file in order",
       [](const fs::path& zip, const fs::path& dest) {
         return whole_file(zip, dest, Workers::InOrder);
       }},
      {"whole file in parallel",
       [](const fs::path& zip, const fs::path& dest) {
         return whole_file(zip, dest, Workers::Parallel);
       }},
  };
  TempFolder temp;
  const auto zip = temp.path() / "bomb.zip";
  const auto mount = temp.path() / "small";
  for (const auto& bomb : bombs) {
    write_file(zip, raw_zip({{"first.txt", ZIP_CM_STORE, "1", 1, 0x83dcefb7}, bomb.entry}));
    // What the stream may write of an entry whose size it does not know yet.
    const bool streamed_blind = bomb.entry.descriptor;
    for (const auto& path : paths) {
      SCOPED_TRACE(bomb.label + ", " + path.label);
      const bool blind = streamed_blind && path.label.starts_with("streamed");
      const std::uint64_t limit = (blind ? kUnannouncedEntryCap : bomb.entry.size) + kBuffer;
      SmallFileSystem small(mount, std::to_string(limit + kBuffer));
      if (!small.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << small.why_not();
      std::string outcome;
      std::uint64_t peak = 0;
      {
        PeakUse use(small);
        outcome = path.extract(zip, mount / "dest");
        peak = use.peak();
      }
      EXPECT_EQ(outcome, kDamaged);
      EXPECT_LE(peak, limit);
      std::cout << bomb.label << ", " << path.label << ": peak use " << peak / 1024 << " KiB\n";
    }
  }
}

}  // namespace
}  // namespace launcher
